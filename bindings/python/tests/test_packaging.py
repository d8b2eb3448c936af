"""The package: where it finds the libraries, and its wheel's tag, taken
from what the bundled libraries need."""

import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Tuple

import pytest

import elf_fixture
import platform_tag
import quorvel

PACKAGE_DIR = os.path.dirname(os.path.abspath(quorvel.__file__))
SOURCE_DIR = os.path.dirname(PACKAGE_DIR)
TOP_LEVEL = os.path.dirname(os.path.dirname(SOURCE_DIR))


def _library_files() -> List[str]:
    folders = os.environ.get("QUORVEL_LIB_DIR", "").split(os.pathsep)
    found: List[str] = []
    for folder in filter(None, folders):
        for name in sorted(os.listdir(folder)):
            if (name.startswith("libQuorvel.") and ".so" in name) or name.endswith(".dll"):
                found.append(os.path.join(folder, name))
    return found


def _built_libraries() -> List[str]:
    libraries = [path for path in _library_files() if path.endswith(".so")]
    if not libraries:
        pytest.skip("QUORVEL_LIB_DIR does not name the built libraries")
    return libraries


LOADING_PROBE = ("import numpy as np, quorvel; "
                 "print(quorvel.rescale(np.full((2, 2, 3), 7, np.uint8), 2, 2).sum())")


@pytest.mark.parametrize("where", ["variable", "beside the package", "search path", "nowhere"])
def test_finds_the_library(where: Any, tmp_path: Path) -> None:
    libraries = _library_files()
    if not libraries:
        pytest.skip("QUORVEL_LIB_DIR does not name the built libraries")
    package = tmp_path / "site" / "quorvel"
    shutil.copytree(PACKAGE_DIR, package, ignore=shutil.ignore_patterns("__pycache__"))
    folder = tmp_path / "libs"
    folder.mkdir()
    for library in libraries:
        shutil.copy(library, package if where == "beside the package" else folder,
                    follow_symlinks=True)
    env = {key: value for key, value in os.environ.items()
           if key not in ("QUORVEL_LIB_DIR", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(tmp_path / "site")
    if where == "variable":
        env["QUORVEL_LIB_DIR"] = str(folder)
    elif where == "search path":
        env["LD_LIBRARY_PATH"] = str(folder)
    run = subprocess.run([sys.executable, "-c", LOADING_PROBE], env=env,
                         capture_output=True, text=True, cwd=tmp_path)
    if where == "nowhere":
        assert run.returncode != 0 and "QUORVEL_LIB_DIR" in run.stderr
    else:
        assert run.returncode == 0, run.stderr
        assert run.stdout.strip() == str(7 * 12)


GLIBC_OLD: Dict[str, List[str]] = {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.14"]}
_NONE: List[str] = []  # a library needed without symbol versions
TAG_CASES = [
    ("glibc 2.14", elf_fixture.X86_64, GLIBC_OLD, "manylinux2014_x86_64"),
    ("glibc 2.17", elf_fixture.X86_64, {"libc.so.6": ["GLIBC_2.17", "GLIBC_2.3.4"]},
     "manylinux2014_x86_64"),
    ("glibc 2.18", elf_fixture.X86_64, {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.18"]},
     "linux_x86_64"),
    ("glibc 2.33 (fstat and lstat since 2.33)", elf_fixture.X86_64, {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.33"]},
     "linux_x86_64"),
    ("glibc 2.3.10 is older than 2.17", elf_fixture.X86_64, {"libc.so.6": ["GLIBC_2.3.10"]},
     "manylinux2014_x86_64"),
    ("aarch64 glibc 2.17", elf_fixture.AARCH64, {"libc.so.6": ["GLIBC_2.17"]},
     "manylinux2014_aarch64"),
    ("aarch64 glibc 2.34", elf_fixture.AARCH64, {"libc.so.6": ["GLIBC_2.17", "GLIBC_2.34"]},
     "linux_aarch64"),
    ("libm and libpthread", elf_fixture.X86_64,
     {"libm.so.6": ["GLIBC_2.2.5"], "libpthread.so.0": ["GLIBC_2.12"], "libc.so.6": []},
     "manylinux2014_x86_64"),
    ("old libstdc++", elf_fixture.X86_64,
     dict(GLIBC_OLD, **{"libstdc++.so.6": ["GLIBCXX_3.4.19", "CXXABI_1.3.7"],
                        "libgcc_s.so.1": ["GCC_4.8.0"]}), "manylinux2014_x86_64"),
    ("libstdc++ of GCC 12", elf_fixture.X86_64,
     dict(GLIBC_OLD, **{"libstdc++.so.6": ["GLIBCXX_3.4.30"]}), "linux_x86_64"),
    ("CXXABI 1.3.13", elf_fixture.X86_64,
     dict(GLIBC_OLD, **{"libstdc++.so.6": ["CXXABI_1.3.13"]}), "linux_x86_64"),
    ("GLIBC_PRIVATE", elf_fixture.X86_64, {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_PRIVATE"]},
     "linux_x86_64"),
    ("a library outside the policy", elf_fixture.X86_64,
     dict(GLIBC_OLD, **{"libpng16.so.16": ["PNG16_0"]}), "linux_x86_64"),
    ("an unversioned one outside it", elf_fixture.X86_64, dict(GLIBC_OLD, **{"libz.so.1": _NONE}),
     "linux_x86_64"),
]


@pytest.mark.parametrize("machine,needs,tag", [case[1:] for case in TAG_CASES],
                         ids=[case[0] for case in TAG_CASES])
def test_platform_tag_from_what_the_libraries_need(
        machine: Any, needs: Any, tag: Any, tmp_path: Path) -> None:
    old = tmp_path / "libQuorvel.Rescale.so"
    elf_fixture.write_library(old, machine, {"libc.so.6": ["GLIBC_2.2.5"]})
    library = tmp_path / "libQuorvel.ApplyResponse.so"
    elf_fixture.write_library(library, machine, needs)
    assert platform_tag.read_needs(str(library)).libraries == tuple(needs)
    found, reasons = platform_tag.platform_tag([str(old), str(library)])
    assert found == tag
    # Every reason names the library that has it, and only that one.
    assert (reasons == []) == tag.startswith("manylinux")
    assert all(reason.startswith(str(library)) for reason in reasons)


MUSL_CASES: List[Tuple[str, Dict[str, List[str]], str]] = [
    ("musl's libc alone", {"libc.so": []}, "musllinux_1_1_x86_64"),
    ("musl's libc and a glibc version", {"libc.so": ["GLIBC_2.2.5"]}, "linux_x86_64"),
    ("musl's libc and libstdc++", {"libc.so": [], "libstdc++.so.6": []}, "linux_x86_64"),
    ("glibc's libc beside musl's", {"libc.so.6": []}, "linux_x86_64"),
]


@pytest.mark.parametrize("needs,tag", [case[1:] for case in MUSL_CASES],
                         ids=[case[0] for case in MUSL_CASES])
def test_platform_tag_of_libraries_built_for_musl(needs: Dict[str, List[str]], tag: str,
                                                   tmp_path: Path) -> None:
    musl = tmp_path / "libQuorvel.Rescale.so"
    elf_fixture.write_library(musl, elf_fixture.X86_64, {"libc.so": []})
    library = tmp_path / "libQuorvel.ApplyResponse.so"
    elf_fixture.write_library(library, elf_fixture.X86_64, needs)
    found, reasons = platform_tag.platform_tag([str(musl), str(library)])
    assert found == tag
    assert (reasons == []) == tag.startswith("musllinux")
    assert all(reason.startswith(str(library)) for reason in reasons)


UNTAGGABLE: List[Tuple[Callable[[Path], object], str]] = [
    (lambda path: elf_fixture.write_library(path, 40), "machine 40"),  # 32-bit ARM
    (lambda path: elf_fixture.write_library(path, elf_class=1), "64-bit"),
    (lambda path: path.write_bytes(b"MZ\x90\0"), "not a 64-bit little-endian ELF"),
]


@pytest.mark.parametrize("write,message", UNTAGGABLE, ids=["another machine", "32-bit", "not ELF"])
def test_platform_tag_refuses_what_it_cannot_tag(write: Any, message: Any, tmp_path: Path) -> None:
    path = tmp_path / "libQuorvel.Rescale.so"
    write(path)
    with pytest.raises(ValueError, match=message):
        platform_tag.platform_tag([str(path)])


def test_platform_tag_refuses_libraries_of_two_machines(tmp_path: Path) -> None:
    elf_fixture.write_library(tmp_path / "a.so", elf_fixture.X86_64)
    elf_fixture.write_library(tmp_path / "b.so", elf_fixture.AARCH64)
    with pytest.raises(ValueError, match="different machines"):
        platform_tag.platform_tag([str(tmp_path / "a.so"), str(tmp_path / "b.so")])


@pytest.mark.skipif(shutil.which("readelf") is None, reason="needs readelf (binutils)")
def test_needs_of_the_built_libraries_agree_with_readelf() -> None:
    for library in _built_libraries():
        listing = subprocess.run(["readelf", "-W", "--dynamic", "--version-info", library],
                                 capture_output=True, text=True, check=True).stdout
        header = subprocess.run(["readelf", "-h", library], capture_output=True, text=True,
                                check=True).stdout
        needs = platform_tag.read_needs(library)
        assert needs.libraries == tuple(re.findall(r"\(NEEDED\)\s+Shared library: \[(.*)\]",
                                                   listing))
        needed_versions = listing.partition("Version needs section")[2]
        assert sorted(needs.versions) == sorted(re.findall(r"Name: (\S+)\s+Flags",
                                                           needed_versions))
        machine = {"X86-64": "x86_64", "AArch64": "aarch64"}
        assert needs.machine == next(value for key, value in machine.items() if key in header)


def _build_wheel(tmp_path: Path, environment: Any) -> Any:
    """Builds the wheel from a copy of the sources with the PEP 517 hook
    that pip calls; returns (wheel path or None, the build's stderr)."""
    pytest.importorskip("setuptools")
    pytest.importorskip("wheel")
    tree = tmp_path / "tree"
    shutil.copytree(SOURCE_DIR, tree / "bindings" / "python",
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    shutil.copy(os.path.join(TOP_LEVEL, "CMakeLists.txt"), tree)
    env = {key: value for key, value in os.environ.items()
           if key not in ("QUORVEL_LIB_DIR", "QUORVEL_SYSTEM_LIBRARIES")}
    env.update(environment)
    hook = ("import sys, setuptools.build_meta as backend; "
            "print(backend.build_wheel(sys.argv[1]))")
    run = subprocess.run([sys.executable, "-c", hook, str(tmp_path / "dist")],
                         cwd=tree / "bindings" / "python", env=env, capture_output=True,
                         text=True, timeout=120)
    if run.returncode != 0:
        return None, run.stderr + run.stdout
    return tmp_path / "dist" / run.stdout.split()[-1], run.stderr


def _aarch64_build(tmp_path: Path) -> str:
    """Libraries as a cross build for aarch64 against glibc 2.17 leaves them."""
    folder = tmp_path / "aarch64"
    folder.mkdir()
    for stem in ("ApplyResponse", "Rescale"):
        elf_fixture.write_library(folder / ("libQuorvel.%s.so" % stem), elf_fixture.AARCH64,
                                  {"libm.so.6": ["GLIBC_2.17"], "libc.so.6": ["GLIBC_2.17"]})
    return str(folder)


def _built(tmp_path: Path) -> str:
    return os.pathsep.join(sorted({os.path.dirname(path) for path in _built_libraries()}))


WHEELS: List[Tuple[str, Callable[[Path], Dict[str, str]], Optional[str]]] = [
    ("the built libraries", lambda t: {"QUORVEL_LIB_DIR": _built(t)}, None),
    ("cross-built aarch64 libraries", lambda t: {"QUORVEL_LIB_DIR": _aarch64_build(t)},
     "py3-none-manylinux2014_aarch64"),
    ("the system's libraries", lambda t: {"QUORVEL_SYSTEM_LIBRARIES": "1"}, "py3-none-any"),
]


@pytest.mark.parametrize("name,environment,tag", WHEELS, ids=[case[0] for case in WHEELS])
def test_wheel_is_py3_none_with_the_platform_of_its_libraries(
        name: str, environment: Callable[[Path], Any], tag: Optional[str], tmp_path: Path) -> None:
    wheel, log = _build_wheel(tmp_path, environment(tmp_path))
    assert wheel is not None, log
    if tag is None:  # whatever the build machine's libraries need
        expected, _ = platform_tag.platform_tag(_built_libraries())
        tag = "py3-none-" + expected
    assert wheel.name == "quorvel-%s-%s.whl" % (quorvel.__version__, tag)
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        metadata = archive.read("quorvel-%s.dist-info/WHEEL" % quorvel.__version__).decode()
    assert "Tag: %s\n" % tag in metadata
    assert "quorvel/py.typed" in names and "quorvel/_version.py" in names
    libraries = sorted(name for name in names if ".so" in name)
    if tag.endswith("-any"):
        assert libraries == [] and "Root-Is-Purelib: true" in metadata
    else:
        # The progress relay where the build holds it (the aarch64 fixture does not).
        relay = (["quorvel/libQuorvel.ProgressRelay.so"] if name == "the built libraries" and
                 any("ProgressRelay" in path for path in _built_libraries()) else [])
        assert libraries == sorted(["quorvel/libQuorvel.ApplyResponse.so",
                                    "quorvel/libQuorvel.Rescale.so"] + relay)
        assert "Root-Is-Purelib: false" in metadata


@pytest.mark.parametrize("environment,message", [
    ({}, "QUORVEL_LIB_DIR is not set.*QUORVEL_SYSTEM_LIBRARIES=1"),
    ({"QUORVEL_LIB_DIR": "/nonexistent"}, "holds no Quorvel.ApplyResponse library"),
    ({"QUORVEL_LIB_DIR": "/tmp", "QUORVEL_SYSTEM_LIBRARIES": "1"}, "not both"),
    ({"QUORVEL_SYSTEM_LIBRARIES": "yes"}, "must be 1 or unset"),
], ids=["neither", "no libraries there", "both", "not 1"])
def test_wheel_build_fails_clearly_without_libraries(
        environment: Any, message: Any, tmp_path: Path) -> None:
    wheel, log = _build_wheel(tmp_path, environment)
    assert wheel is None
    assert re.search(message, log, re.S), log

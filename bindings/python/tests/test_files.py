"""The file errors the C exports keep silent become exceptions: the merge's
output and the radiance sources."""
# pyright: reportPrivateUsage=false

import os
import stat
import subprocess
import sys
import tempfile
import textwrap
from pathlib import Path
from typing import Any, Callable, List, Optional, Tuple, Type

import numpy as np
import pytest

import quorvel
from quorvel import _files, _library
from series import example_series, series

AS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0
PACKAGE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(quorvel.__file__)))


def merge_into(path: Any, **options: Any) -> bool:
    merge: Any = quorvel.merge  # a path of any kind, to test each
    return bool(merge(*example_series(), path, **options))


def leftovers(folder: Path) -> List[str]:
    return sorted(name for name in os.listdir(folder) if name.startswith(".quorvel-"))


def _missing_folder(tmp_path: Path) -> Any:
    return tmp_path / "missing" / "out.rad", FileNotFoundError, "missing"


def _a_folder(tmp_path: Path) -> Any:
    (tmp_path / "taken").mkdir()
    return tmp_path / "taken", IsADirectoryError, "taken"


def _a_device(tmp_path: Path) -> Any:
    return os.devnull, OSError, "not a regular file"


def _a_link_into_a_missing_folder(tmp_path: Path) -> Any:
    os.symlink(tmp_path / "gone" / "target.rad", tmp_path / "link.rad")
    return tmp_path / "link.rad", FileNotFoundError, "gone"


def _a_read_only_file(tmp_path: Path) -> Any:
    path = tmp_path / "read-only.rad"
    path.write_bytes(b"earlier")
    path.chmod(0o444)
    return path, PermissionError, "read-only.rad"


@pytest.mark.parametrize("make", [
    _missing_folder, _a_folder, _a_device, _a_link_into_a_missing_folder,
    pytest.param(_a_read_only_file, marks=pytest.mark.skipif(
        AS_ROOT, reason="root may write a read-only file, and so may the library"))],
    ids=["missing folder", "a folder", "a device", "link into a missing folder",
         "read-only file"])
def test_merge_output_errors_are_raised_before_the_call(
        make: Any, tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    path, error, named = make(tmp_path)
    monkeypatch.setattr(_library, "apply_response", lambda: pytest.fail("the merge ran"))
    with pytest.raises(error, match=named):
        merge_into(path)


def test_a_folder_nothing_can_be_created_in_raises_the_systems_error() -> None:
    path = "/sys/quorvel-never.rad"  # sysfs refuses new files, even to root
    try:
        os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL))
    except OSError:
        pass
    else:
        os.remove(path)
        pytest.skip("%s can be created here" % path)
    with pytest.raises(OSError) as raised:
        merge_into(path)
    assert raised.value.filename == path and not os.path.exists(path)


class FakeMerge:
    """Stands in for the library: writes `size` bytes (None: no file)."""

    def __init__(self, size: Optional[int]) -> None:
        self.size = size

    def Run(self, *arguments: Any) -> Any:
        path, progress = arguments[6], arguments[9]
        progress(0, 2)  # as the library reports after pixel 0, written or not
        if self.size is not None:
            with open(path, "wb") as out:
                out.write(bytes(self.size))


@pytest.mark.parametrize("written,message", [
    (None, "left no file"), (0, "wrote 0 of its 24 bytes"), (23, "wrote 23 of its 24 bytes"),
    (25, "wrote 25 of its 24 bytes")], ids=["no file", "empty", "short", "long"])
def test_merge_output_must_have_exactly_width_height_12_bytes(
        written: Optional[int], message: str, tmp_path: Path,
        monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(_library, "apply_response", lambda: FakeMerge(written))
    path = tmp_path / "out.rad"
    path.write_bytes(b"earlier")
    with pytest.raises(OSError, match=message) as raised:
        merge_into(path)
    assert str(path) in str(raised.value)
    assert path.read_bytes() == b"earlier" and leftovers(tmp_path) == []


def test_failed_writes_raise_and_keep_the_earlier_file(tmp_path: Path) -> None:
    # A file size limit makes the library's writes fail part way: it removes
    # its file and returns as if it had succeeded.
    path = tmp_path / "out.rad"
    path.write_bytes(b"earlier")
    script = textwrap.dedent("""
        import resource, signal, sys
        sys.path.insert(0, sys.argv[2])
        import series, quorvel
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (50000, 50000))
        try:
            quorvel.merge(*series.series(100, 100), sys.argv[1])
        except OSError as error:
            print(type(error).__name__, error)
        """)
    run = subprocess.run([sys.executable, "-c", script, str(path), os.path.dirname(__file__)],
                         capture_output=True, text=True, timeout=60,
                         env=dict(os.environ, PYTHONPATH=PACKAGE_ROOT))
    assert run.returncode == 0, run.stderr
    assert run.stdout.startswith("OSError merge(): cannot write") and "left no file" in run.stdout
    assert str(path) in run.stdout
    assert path.read_bytes() == b"earlier" and leftovers(tmp_path) == []


def test_a_completed_merge_replaces_the_file_and_leaves_no_scratch(tmp_path: Path) -> None:
    path = tmp_path / "out.rad"
    path.write_bytes(b"earlier, and longer than the 24 bytes of the merge")
    path.chmod(0o640)
    assert merge_into(path) is True
    assert path.stat().st_size == 24 and stat.S_IMODE(path.stat().st_mode) == 0o640
    assert leftovers(tmp_path) == []


def test_a_link_is_followed_as_the_library_would(tmp_path: Path) -> None:
    (tmp_path / "real").mkdir()
    link = tmp_path / "link.rad"
    os.symlink(tmp_path / "real" / "scene.rad", link)
    assert merge_into(link) is True
    assert link.is_symlink() and (tmp_path / "real" / "scene.rad").stat().st_size == 24


@pytest.mark.parametrize("stop", ["cancel", "raise"])
def test_a_stopped_merge_keeps_the_earlier_file(stop: Any, tmp_path: Path) -> None:
    path = tmp_path / "out.rad"
    path.write_bytes(b"earlier")

    def progress(step: Any, total: Any) -> Any:
        if stop == "raise":
            raise LookupError("stop")
        return True

    if stop == "raise":
        with pytest.raises(LookupError):
            merge_into(path, progress=progress)
    else:
        assert merge_into(path, progress=progress) is False
    assert path.read_bytes() == b"earlier" and leftovers(tmp_path) == []


@pytest.mark.parametrize("scratch", ["memory file", "temporary folder"])
@pytest.mark.parametrize("stop", ["complete", "cancel", "raise"])
def test_in_memory_forms_leave_nothing_behind(
        stop: str, scratch: str, tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr(tempfile, "tempdir", str(tmp_path))
    if scratch == "temporary folder":  # as on Windows and where /proc is missing
        monkeypatch.setattr(_files, "_memory_files", lambda: False)
    elif not _files._memory_files():
        pytest.skip("no memfd_create and /proc/self/fd here")
    during: List[List[str]] = []

    def progress(step: int, total: int) -> bool:
        during.append(os.listdir(tmp_path))
        if stop == "raise":
            raise LookupError("stop")
        return stop == "cancel"

    calls: List[Callable[[], Any]] = [lambda: quorvel.merge(*series(20, 30), progress=progress),
             lambda: quorvel.rescale_radiance(np.ones((20, 30, 3), np.float32), 7, 9,
                                              progress=progress)]
    for call in calls:
        during.clear()
        if stop == "raise":
            with pytest.raises(LookupError):
                call()
        else:
            result = call()
            assert (result is None) == (stop == "cancel")
        # A memory file never reaches TEMP; a scratch folder is there only
        # while the call runs.
        assert during and all(len(names) == (scratch == "temporary folder") for names in during)
        assert os.listdir(tmp_path) == []


def test_in_memory_forms_give_the_file_forms_bits(
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    images, weights, curves, inverse = series(20, 30)
    path = tmp_path / "merged.rad"
    assert quorvel.merge(images, weights, curves, inverse, path)
    from_file = quorvel.read_radiance(path, 30, 20)
    resized = quorvel.rescale_radiance(path, 30, 20, 11, 13)
    for memory_files in (True, False):
        monkeypatch.setattr(_files, "_memory_files", lambda: memory_files)
        merged = quorvel.merge(images, weights, curves, inverse)
        assert np.array_equal(merged.view(np.uint32), from_file.view(np.uint32))
        assert np.array_equal(quorvel.rescale_radiance(merged, 11, 13).view(np.uint32),
                              resized.view(np.uint32))


def _write(path: Path, size: int) -> Path:
    path.write_bytes(bytes(size))
    return path


def _fifo(path: Path) -> Path:
    os.mkfifo(path)
    return path


SOURCE_ERRORS: List[Tuple[str, Callable[[Path], Path], Type[BaseException], str]] = [
    ("missing", lambda d: d / "missing.rad", FileNotFoundError, "missing.rad"),
    ("a folder", lambda d: d, IsADirectoryError, "directory"),
    ("a FIFO", lambda d: _fifo(d / "fifo"), OSError, "not a regular file"),
    ("empty", lambda d: _write(d / "empty.rad", 0), ValueError, r"holds 0 bytes.*needs 240"),
    ("one byte short", lambda d: _write(d / "short.rad", 239), ValueError,
     r"holds 239 bytes; a 5 x 4 radiance file needs 240"),
]


@pytest.mark.parametrize("read", ["rescale_radiance", "read_radiance"])
@pytest.mark.parametrize("make,error,message", [case[1:] for case in SOURCE_ERRORS],
                         ids=[case[0] for case in SOURCE_ERRORS])
def test_radiance_source_errors_are_raised_before_the_call(
        read: str, make: Callable[[Path], Path], error: Type[BaseException], message: str,
        tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    path = make(tmp_path)
    monkeypatch.setattr(_library, "rescale", lambda: pytest.fail("the resize ran"))
    with pytest.raises(error, match=message):
        if read == "rescale_radiance":
            quorvel.rescale_radiance(path, 5, 4, 3, 3)
        else:
            quorvel.read_radiance(path, 5, 4)


@pytest.mark.skipif(AS_ROOT, reason="root reads every file")
def test_an_unreadable_source_raises_permission_error(tmp_path: Path) -> None:
    path = _write(tmp_path / "locked.rad", 240)
    path.chmod(0)
    with pytest.raises(PermissionError):
        quorvel.rescale_radiance(path, 5, 4, 3, 3)


def test_a_longer_source_is_accepted_and_its_extra_bytes_ignored(tmp_path: Path) -> None:
    exact = tmp_path / "exact.rad"
    assert quorvel.merge(*series(4, 5), exact)
    longer = tmp_path / "longer.rad"
    longer.write_bytes(exact.read_bytes() + b"\x7f" * 13)
    assert np.array_equal(quorvel.rescale_radiance(longer, 5, 4, 3, 7),
                          quorvel.rescale_radiance(exact, 5, 4, 3, 7), equal_nan=True)
    assert np.array_equal(quorvel.read_radiance(longer, 5, 4), quorvel.read_radiance(exact, 5, 4))


def test_a_zero_pixel_source_may_be_empty(tmp_path: Path) -> None:
    path = _write(tmp_path / "none.rad", 0)
    assert quorvel.read_radiance(path, 0, 4).shape == (4, 0, 3)
    assert quorvel.rescale_radiance(path, 0, 4, 3, 2).shape == (2, 3, 3)


@pytest.mark.parametrize("kind", [str, os.fsencode, Path],
                         ids=["str", "bytes", "Path"])
def test_paths_of_every_kind(kind: Any, tmp_path: Path) -> None:
    path = kind(tmp_path / "scène.rad")
    assert merge_into(path) is True
    assert quorvel.read_radiance(path, 2, 1).shape == (1, 2, 3)
    assert quorvel.rescale_radiance(path, 2, 1, 1, 1).shape == (1, 1, 3)

"""The platform tag of a wheel that carries Linux shared libraries, read from
the libraries themselves (used by setup.py; not part of the package).

The package has no compiled extension, so its wheel is py3-none-<platform>,
where the platform says what the libraries need to load: their machine
(e_machine in the ELF header) and the newest symbol versions they need from
the system (the .gnu.version_r section). Libraries that need nothing newer
than glibc 2.17 (and, should they link them, libstdc++ and libgcc_s of GCC
4.8), and only the system libraries the manylinux2014 policy (PEP 599) lets
a wheel rely on, give manylinux2014_<arch>. Libraries built for musl
(Alpine) need musl's libc.so, which holds libm, libpthread, libdl and librt
too and versions none of its symbols: libraries that need nothing else, and
no glibc symbol version, give musllinux_1_1_<arch> (PEP 656). Anything else
gives linux_<arch>, which an installer takes only on the machine it was
built for.

    python3 platform_tag.py LIBRARY...   prints the tag and the reasons
"""

import struct
import sys
from typing import Dict, Iterable, List, NamedTuple, Tuple

MACHINES = {62: "x86_64", 183: "aarch64"}  # EM_X86_64, EM_AARCH64

# What a manylinux2014 wheel may need from the system (PEP 599).
MANYLINUX2014_VERSIONS = {"GLIBC": (2, 17), "GLIBCXX": (3, 4, 19), "CXXABI": (1, 3, 7),
                          "GCC": (4, 8, 0)}
MANYLINUX2014_LIBRARIES = frozenset([
    "libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libdl.so.2", "librt.so.1",
    "libc.so.6", "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libresolv.so.2",
    "libX11.so.6", "libXext.so.6", "libXrender.so.1", "libICE.so.6", "libSM.so.6",
    "libGL.so.1", "libgobject-2.0.so.0", "libgthread-2.0.so.0", "libglib-2.0.so.0",
    # glibc's dynamic loaders, which every program has.
    "ld-linux-x86-64.so.2", "ld-linux-aarch64.so.1"])

# What a musllinux wheel may need from the system: musl's C library. musl
# has no symbol versions to read a release from; the libraries import only
# functions every musl 1.1 has (stdio, malloc and posix_memalign, open,
# ftruncate, madvise, syscall), so the wheel claims the oldest musllinux
# line, which pip on every musl system of the last years takes.
MUSLLINUX = "musllinux_1_1"
MUSL_LIBRARIES = frozenset(["libc.so"])

SHT_DYNAMIC = 6
SHT_GNU_VERNEED = 0x6FFFFFFE
DT_NULL = 0
DT_NEEDED = 1


class Needs(NamedTuple):
    """What one shared library needs to load."""
    machine: str
    libraries: Tuple[str, ...]  # DT_NEEDED entries
    versions: Tuple[str, ...]  # symbol versions needed, e.g. "GLIBC_2.33"


class _Section(NamedTuple):
    kind: int
    offset: int
    size: int
    link: int
    info: int


def _version(name: str) -> Tuple[str, Tuple[int, ...]]:
    """'GLIBC_2.33' -> ('GLIBC', (2, 33)); a name without numbers (such as
    GLIBC_PRIVATE) gets an empty tuple."""
    family, _, number = name.partition("_")
    try:
        return family, tuple(int(part) for part in number.split("."))
    except ValueError:
        return family, ()


def read_needs(path: str) -> Needs:
    with open(path, "rb") as library:
        data = library.read()
    # x86-64 and AArch64 Linux libraries are 64-bit little-endian ELF files.
    if data[:6] != b"\x7fELF\x02\x01":
        raise ValueError("%s is not a 64-bit little-endian ELF library" % path)
    header = struct.unpack_from("<HHIQQQIHHHHHH", data, 16)
    machine_code, section_offset = header[1], header[5]
    section_size, section_count = header[10], header[11]
    if machine_code not in MACHINES:
        raise ValueError("%s is built for ELF machine %d, not for %s"
                         % (path, machine_code, " or ".join(MACHINES.values())))
    sections = []
    for index in range(section_count):
        fields = struct.unpack_from("<IIQQQQIIQQ", data, section_offset + index * section_size)
        sections.append(_Section(fields[1], fields[4], fields[5], fields[6], fields[7]))

    def string(table: _Section, offset: int) -> str:
        start = table.offset + offset
        return data[start:data.index(b"\0", start)].decode("ascii", "replace")

    libraries: List[str] = []
    versions: List[str] = []
    for section in sections:
        if section.kind == SHT_DYNAMIC:
            for position in range(section.offset, section.offset + section.size, 16):
                tag, value = struct.unpack_from("<qQ", data, position)
                if tag == DT_NULL:
                    break
                if tag == DT_NEEDED:
                    libraries.append(string(sections[section.link], value))
        elif section.kind == SHT_GNU_VERNEED:
            position = section.offset
            for _ in range(section.info):  # Elf64_Verneed entries
                _, count, _, aux, following = struct.unpack_from("<HHIII", data, position)
                at = position + aux
                for _ in range(count):  # Elf64_Vernaux entries
                    _, _, _, name, following_aux = struct.unpack_from("<IHHII", data, at)
                    versions.append(string(sections[section.link], name))
                    at += following_aux
                position += following
    return Needs(MACHINES[machine_code], tuple(libraries), tuple(versions))


def manylinux2014_obstacles(needs: Needs) -> List[str]:
    """Why a library cannot go into a manylinux2014 wheel (nothing when it can)."""
    obstacles = ["needs %s, which manylinux2014 does not provide" % library
                 for library in needs.libraries if library not in MANYLINUX2014_LIBRARIES]
    newest: Dict[str, Tuple[Tuple[int, ...], str]] = {}
    for name in needs.versions:
        family, number = _version(name)
        limit = MANYLINUX2014_VERSIONS.get(family)
        if limit is None:
            continue  # a version of a library judged above
        if not number:  # GLIBC_PRIVATE and the like: no policy allows them
            obstacles.append("needs %s" % name)
        elif number > limit and number > newest.get(family, ((), ""))[0]:
            newest[family] = (number, name)
    for family, (_, name) in sorted(newest.items()):
        obstacles.append("needs %s (manylinux2014 allows up to %s_%s)"
                         % (name, family, ".".join(map(str, MANYLINUX2014_VERSIONS[family]))))
    return obstacles


def musllinux_obstacles(needs: Needs) -> List[str]:
    """Why a library built for musl cannot go into a musllinux wheel."""
    obstacles = ["needs %s, which musllinux does not provide" % library
                 for library in needs.libraries if library not in MUSL_LIBRARIES]
    obstacles.extend("needs %s, a glibc symbol version" % name for name in needs.versions)
    return obstacles


def platform_tag(paths: Iterable[str]) -> Tuple[str, List[str]]:
    """The tag for a wheel carrying these libraries, and the reasons it is
    not manylinux2014 or, for libraries built for musl, not musllinux (none
    when it is)."""
    found: Dict[str, Needs] = {path: read_needs(path) for path in paths}
    if not found:
        raise ValueError("no libraries to tag the wheel by")
    machines = sorted({needs.machine for needs in found.values()})
    if len(machines) != 1:
        raise ValueError("the libraries are built for different machines: %s"
                         % ", ".join("%s (%s)" % (path, needs.machine)
                                     for path, needs in found.items()))
    musl = any(MUSL_LIBRARIES & set(needs.libraries) for needs in found.values())
    obstacles = musllinux_obstacles if musl else manylinux2014_obstacles
    reasons = ["%s %s" % (path, obstacle) for path, needs in found.items()
               for obstacle in obstacles(needs)]
    policy = "linux" if reasons else MUSLLINUX if musl else "manylinux2014"
    return "%s_%s" % (policy, machines[0]), reasons


if __name__ == "__main__":
    tag, why = platform_tag(sys.argv[1:])
    print(tag)
    for reason in why:
        print("  " + reason)

"""Writes the smallest ELF files that say what a shared library needs: the
machine, DT_NEEDED entries and symbol versions (.gnu.version_r), which is
all that platform_tag.py reads."""

import struct
from typing import Dict, List, Optional

X86_64 = 62
AARCH64 = 183


def write_library(path: object, machine: int = X86_64,
                  needs: Optional[Dict[str, List[str]]] = None, elf_class: int = 2) -> None:
    """needs maps a library file name to the symbol versions needed from it,
    e.g. {"libc.so.6": ["GLIBC_2.2.5", "GLIBC_2.17"]}."""
    needs = needs if needs is not None else {"libc.so.6": ["GLIBC_2.2.5"]}
    strings = bytearray(b"\0")

    def string(text: str) -> int:
        offset = len(strings)
        strings.extend(text.encode("ascii") + b"\0")
        return offset

    dynamic = bytearray()
    for library in needs:
        dynamic += struct.pack("<qQ", 1, string(library))  # DT_NEEDED
    dynamic += struct.pack("<qQ", 0, 0)  # DT_NULL
    verneed = bytearray()
    versioned = [(library, names) for library, names in needs.items() if names]
    for index, (library, names) in enumerate(versioned):
        following = 0 if index == len(versioned) - 1 else 16 + 16 * len(names)
        verneed += struct.pack("<HHIII", 1, len(names), string(library), 16, following)
        for number, name in enumerate(names):
            verneed += struct.pack("<IHHII", 0, 0, number + 2, string(name),
                                   0 if number == len(names) - 1 else 16)
    contents = [bytes(strings), bytes(dynamic), bytes(verneed)]
    offsets: List[int] = []
    at = 64
    for content in contents:
        offsets.append(at)
        at += len(content)
    section_offset = (at + 7) // 8 * 8
    header = (b"\x7fELF" + bytes([elf_class, 1, 1, 0]) + bytes(8)
              + struct.pack("<HHIQQQIHHHHHH", 3, machine, 1, 0, 0, section_offset, 0, 64, 0, 0,
                            64, 4, 0))
    sections = struct.pack("<IIQQQQIIQQ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    sections += struct.pack("<IIQQQQIIQQ", 0, 3, 2, 0, offsets[0], len(contents[0]), 0, 0, 1, 0)
    sections += struct.pack("<IIQQQQIIQQ", 0, 6, 2, 0, offsets[1], len(contents[1]), 1, 0, 8, 16)
    sections += struct.pack("<IIQQQQIIQQ", 0, 0x6FFFFFFE, 2, 0, offsets[2], len(contents[2]), 1,
                            len(versioned), 8, 0)
    with open(str(path), "wb") as out:
        out.write(header + b"".join(contents) + bytes(section_offset - at) + sections)

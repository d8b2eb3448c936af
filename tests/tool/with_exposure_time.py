#!/usr/bin/env python3
"""Copy a PNG with an eXIf chunk holding ExposureTime, as a camera's
converter writes it, so that the packaged tools' EXIF reading can be tried
on any build (CI stage 65).

    python3 tests/tool/with_exposure_time.py IN.png OUT.png NUMERATOR/DENOMINATOR
"""
import struct
import sys
import zlib


def exif_block(numerator: int, denominator: int) -> bytes:
    # Big-endian TIFF: IFD0 with the Exif IFD's pointer, the Exif IFD with
    # ExposureTime (RATIONAL), then the fraction.
    exif_ifd = 8 + 2 + 12 + 4
    fraction_at = exif_ifd + 2 + 12 + 4
    return (b"MM\x00\x2a" + struct.pack(">I", 8)
            + struct.pack(">HHHII", 1, 0x8769, 4, 1, exif_ifd) + struct.pack(">I", 0)
            + struct.pack(">HHHII", 1, 0x829A, 5, 1, fraction_at) + struct.pack(">I", 0)
            + struct.pack(">II", numerator, denominator))


def main() -> None:
    source, target, time = sys.argv[1:4]
    numerator, denominator = (int(part) for part in time.split("/"))
    png = open(source, "rb").read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        sys.exit(f"{source} is no PNG")
    body = b"eXIf" + exif_block(numerator, denominator)
    chunk = struct.pack(">I", len(body) - 4) + body + struct.pack(">I", zlib.crc32(body))
    after_header = 8 + 4 + 4 + 13 + 4
    open(target, "wb").write(png[:after_header] + chunk + png[after_header:])


if __name__ == "__main__":
    main()

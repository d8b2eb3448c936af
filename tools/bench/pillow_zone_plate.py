#!/usr/bin/env python3
"""Pillow's reductions of resize_bench's zone plate, for resize_bench's table.

    python3 pillow_zone_plate.py DIR SIDE [ROUNDS]

Reads DIR/zone-plate.png (resize_bench --zone-plate writes it), reduces it
to SIDE x SIDE pixels with each filter below, writes DIR/pillow-*.png and
DIR/pillow-times.txt: per filter "file milliseconds label", the time being
the median of ROUNDS runs (default 5).
"""
import statistics
import sys
import time

from PIL import Image

FILTERS = [
    ("pillow-lanczos.png", " LANCZOS", dict(resample=Image.LANCZOS)),
    ("pillow-bicubic.png", " BICUBIC", dict(resample=Image.BICUBIC)),
    ("pillow-bicubic-gap2.png", " BICUBIC, reducing_gap=2",
     dict(resample=Image.BICUBIC, reducing_gap=2.0)),
]


def main() -> int:
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    folder, side = sys.argv[1], int(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 5
    plate = Image.open(folder + "/zone-plate.png").convert("RGB")
    with open(folder + "/pillow-times.txt", "w") as times:
        for name, label, options in FILTERS:
            runs = []
            for _ in range(rounds):
                start = time.perf_counter()
                result = plate.resize((side, side), **options)
                runs.append((time.perf_counter() - start) * 1000.0)
            result.save(folder + "/" + name)
            times.write(f"{name} {statistics.median(runs):.2f}{label}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

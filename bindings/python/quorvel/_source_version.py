"""The project's version, read from the top-level CMakeLists.txt, where
project(VERSION) defines it once. Used by setup.py when the package is
built, and by the package itself when it is used from a source checkout."""

import os
import re

TOP_LEVEL_CMAKELISTS = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, os.pardir, "CMakeLists.txt")


def read(path: str = TOP_LEVEL_CMAKELISTS) -> str:
    with open(path, encoding="utf-8") as listing:
        found = re.search(r"project\(\s*Quorvel\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", listing.read())
    if not found:
        raise RuntimeError("no project(Quorvel VERSION x.y.z) in %s" % path)
    return found.group(1)

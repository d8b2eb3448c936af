"""Builds the quorvel package (configuration in pyproject.toml).

    QUORVEL_LIB_DIR=BUILD/merge:BUILD/rescale \
      pip install --no-build-isolation --no-index bindings/python

The version comes from the top-level CMakeLists.txt. The shared libraries
found in the folders that QUORVEL_LIB_DIR names (separated like PATH) are
bundled into the package, which then loads them from beside itself; without
the variable the package holds no libraries and finds them at run time (see
quorvel/_library.py).
"""

import os
import runpy
import shutil

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = runpy.run_path(os.path.join(HERE, "quorvel", "_source_version.py"))["read"]()
LIBRARY_STEMS = ("Quorvel.ApplyResponse", "Quorvel.Rescale")


def bundled_libraries():
    """The library files to bundle: for each library, the first folder of
    QUORVEL_LIB_DIR that holds it, under the name the loader asks for."""
    folders = [f for f in os.environ.get("QUORVEL_LIB_DIR", "").split(os.pathsep) if f]
    if not folders:
        return []
    names = runpy.run_path(os.path.join(HERE, "quorvel", "_library.py"))["_file_names"]
    found = []
    for stem in LIBRARY_STEMS:
        candidates = [os.path.join(folder, name) for folder in folders for name in names(stem)]
        existing = [path for path in candidates if os.path.exists(path)]
        if not existing:
            raise SystemExit("QUORVEL_LIB_DIR is set but holds no %s library (looked for %s)"
                             % (stem, ", ".join(candidates)))
        found.append(existing[0])
    return found


LIBRARIES = bundled_libraries()


class BuildWithLibraries(build_py):
    """Writes the version into the package and copies the libraries in."""

    def run(self):
        super().run()
        package = os.path.join(self.build_lib, "quorvel")
        # A build folder left from an earlier build may hold other libraries.
        for name in os.listdir(package):
            if name.startswith("libQuorvel.") or name.endswith(".dll") or name.endswith(".dylib"):
                os.remove(os.path.join(package, name))
        with open(os.path.join(package, "_version.py"), "w", encoding="utf-8") as out:
            out.write("__version__ = %r\n" % VERSION)
        for library in LIBRARIES:
            # Copied under the unversioned name, following any symbolic link.
            shutil.copyfile(library, os.path.join(package, os.path.basename(library)))


class NativeDistribution(Distribution):
    """A package that carries shared libraries is tied to one platform."""

    def has_ext_modules(self):
        return bool(LIBRARIES)


setup(version=VERSION, cmdclass={"build_py": BuildWithLibraries}, distclass=NativeDistribution)

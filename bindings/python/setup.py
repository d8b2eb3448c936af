"""Builds the quorvel package (configuration in pyproject.toml).

    QUORVEL_LIB_DIR=BUILD/merge:BUILD/rescale \\
      pip wheel --no-deps --no-build-isolation --no-index -w dist bindings/python

The version comes from the top-level CMakeLists.txt. The shared libraries
found in the folders that QUORVEL_LIB_DIR names (separated like PATH) are
bundled into the package, which then loads them from beside itself, and the
wheel is tagged py3-none-<platform> with the platform those libraries need
(platform_tag.py). A package that relies on the libraries installed on the
system instead must say so with QUORVEL_SYSTEM_LIBRARIES=1: it holds no
libraries, finds them at run time (see quorvel/_library.py) and is
py3-none-any.
"""

import os
import runpy
import shutil
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

try:
    from setuptools.command.bdist_wheel import bdist_wheel  # setuptools 70.1 and later
except ImportError:
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:  # no wheel package: no wheels to tag
        bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
VERSION = runpy.run_path(os.path.join(HERE, "quorvel", "_source_version.py"))["read"]()
LIBRARY_STEMS = ("Quorvel.ApplyResponse", "Quorvel.Rescale")
# Carried where the folders hold it: the progress relay (relay/), without
# which the package still works, only with every report entering Python.
OPTIONAL_STEMS = ("Quorvel.ProgressRelay",)
LIBRARY_DIR_VARIABLE = "QUORVEL_LIB_DIR"
SYSTEM_VARIABLE = "QUORVEL_SYSTEM_LIBRARIES"

NO_LIBRARIES = """\
quorvel: %s is not set, so there are no libraries to put in the package.
Name the folders that hold the built libraries, separated like PATH:
    %s=$PWD/build/merge:$PWD/build/rescale pip wheel ... bindings/python
or, for a package that uses the libraries installed on the system (the
.deb, or an install into /usr/local), say so:
    %s=1 pip wheel ... bindings/python""" % (
    LIBRARY_DIR_VARIABLE, LIBRARY_DIR_VARIABLE, SYSTEM_VARIABLE)


def bundled_libraries():
    """The library files to bundle: for each library, the first folder of
    QUORVEL_LIB_DIR that holds it, under the name the loader asks for."""
    folders = [f for f in os.environ.get(LIBRARY_DIR_VARIABLE, "").split(os.pathsep) if f]
    system = os.environ.get(SYSTEM_VARIABLE, "")
    if system not in ("", "1"):
        raise SystemExit("quorvel: %s must be 1 or unset, not %r" % (SYSTEM_VARIABLE, system))
    if folders and system:
        raise SystemExit("quorvel: set %s or %s=1, not both"
                         % (LIBRARY_DIR_VARIABLE, SYSTEM_VARIABLE))
    if not folders:
        if system:
            return []
        raise SystemExit(NO_LIBRARIES)
    names = runpy.run_path(os.path.join(HERE, "quorvel", "_library.py"))["_file_names"]
    found = []
    for stem in LIBRARY_STEMS:
        candidates = [os.path.join(folder, name) for folder in folders for name in names(stem)]
        existing = [path for path in candidates if os.path.exists(path)]
        if not existing:
            raise SystemExit("quorvel: %s is set but holds no %s library (looked for %s)"
                             % (LIBRARY_DIR_VARIABLE, stem, ", ".join(candidates)))
        found.append(existing[0])
    for stem in OPTIONAL_STEMS:
        candidates = [os.path.join(folder, name) for folder in folders for name in names(stem)]
        found.extend([path for path in candidates if os.path.exists(path)][:1])
    return found


def wheel_platform(libraries):
    """The platform part of the wheel's tag (None: the build machine's)."""
    if not libraries:
        return "any"
    if not sys.platform.startswith("linux"):
        return None
    tag_libraries = runpy.run_path(os.path.join(HERE, "platform_tag.py"))["platform_tag"]
    try:
        tag, reasons = tag_libraries(libraries)
    except ValueError as error:
        raise SystemExit("quorvel: cannot tag the wheel: %s" % error)
    print("quorvel: wheel platform %s%s" % (tag, "".join("\n  " + r for r in reasons)),
          file=sys.stderr)
    return tag


LIBRARIES = bundled_libraries()
PLATFORM = wheel_platform(LIBRARIES)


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


commands = {"build_py": BuildWithLibraries}
if bdist_wheel is not None:
    class TaggedWheel(bdist_wheel):
        """py3-none-<platform>: no compiled extension ties the wheel to one
        Python, only the libraries tie it to a platform."""

        def get_tag(self):
            platform = PLATFORM or super().get_tag()[2]
            return "py3", "none", platform

    commands["bdist_wheel"] = TaggedWheel

setup(version=VERSION, cmdclass=commands, distclass=NativeDistribution)

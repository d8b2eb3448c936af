"""Finding and loading the two shared libraries, and their C prototypes."""

from __future__ import annotations

import ctypes
import functools
import os
import sys
from typing import Any, List, Optional

# Folder (or several, separated by os.pathsep) that holds the libraries.
LIBRARY_DIR_VARIABLE = "QUORVEL_LIB_DIR"

# The callback's result is one byte: nonzero cancels. None passes NULL.
ProgressCallback = ctypes.CFUNCTYPE(ctypes.c_uint8, ctypes.c_int32, ctypes.c_int32)

_float_p = ctypes.POINTER(ctypes.c_float)
_byte_p = ctypes.POINTER(ctypes.c_uint8)


def _file_names(stem: str) -> List[str]:
    """The names a library goes by on this platform, preferred first."""
    if sys.platform == "win32":
        return [stem + ".dll"]
    if sys.platform == "darwin":
        return ["lib" + stem + ".dylib", "lib" + stem + ".1.dylib"]
    # The unversioned name is a development link; an installed runtime may
    # only have the major-versioned one.
    return ["lib" + stem + ".so", "lib" + stem + ".so.1"]


def _candidate_folders() -> List[str]:
    folders: List[str] = []
    listed = os.environ.get(LIBRARY_DIR_VARIABLE, "")
    folders.extend(folder for folder in listed.split(os.pathsep) if folder)
    folders.append(os.path.dirname(os.path.abspath(__file__)))
    return folders


def load(stem: str) -> ctypes.CDLL:
    """Loads Quorvel.<stem>: from the folders named by QUORVEL_LIB_DIR,
    then from beside this package, then from the system's search path."""
    names = _file_names(stem)
    tried: List[str] = []
    for folder in _candidate_folders():
        for name in names:
            path = os.path.join(folder, name)
            if os.path.exists(path):
                return ctypes.CDLL(path)
            tried.append(path)
    errors: List[str] = []
    for name in names:
        try:
            return ctypes.CDLL(name)
        except OSError as error:
            errors.append(str(error))
    raise OSError(
        "cannot find the %s library; looked for %s and on the system's search "
        "path (%s). Set %s to the folder that holds it."
        % (stem, ", ".join(tried), "; ".join(errors), LIBRARY_DIR_VARIABLE))


@functools.lru_cache(maxsize=None)
def apply_response() -> ctypes.CDLL:
    library = load("Quorvel.ApplyResponse")
    library.Run.argtypes = [
        _float_p, ctypes.POINTER(_float_p), ctypes.c_int32, ctypes.c_int32,
        ctypes.c_int32, _float_p, ctypes.c_char_p, ctypes.c_int32,
        ctypes.POINTER(_byte_p), ProgressCallback]
    library.Run.restype = None
    return library


@functools.lru_cache(maxsize=None)
def rescale() -> ctypes.CDLL:
    library = load("Quorvel.Rescale")
    sizes: List[Any] = [ctypes.c_int32] * 4
    byte: List[Any] = [ctypes.c_float, _byte_p, _byte_p]
    single: List[Any] = [ctypes.c_float, ctypes.c_char_p, _float_p]
    library.RunRescale_Byte.argtypes = byte + sizes + [ProgressCallback]
    library.RunRescale_Byte.restype = None
    library.RunRescale_Single.argtypes = single + sizes + [ProgressCallback]
    library.RunRescale_Single.restype = None
    return library


class RelayState(ctypes.Structure):
    """One call's state in the progress relay (bindings/python/relay)."""
    _fields_ = [("forward", ProgressCallback), ("interval", ctypes.c_int64),
                ("next", ctypes.c_int64), ("reports", ctypes.c_int32),
                ("stop", ctypes.c_uint8), ("previous", ctypes.c_void_p)]


class ProgressRelay:
    """The progress relay library, and its report function as a callback."""

    def __init__(self, library: ctypes.CDLL) -> None:
        self.enter = library.RelayEnter
        self.leave = library.RelayLeave
        for function in (self.enter, self.leave):
            function.argtypes = [ctypes.POINTER(RelayState)]
            function.restype = None
        address = ctypes.cast(library.RelayReport, ctypes.c_void_p).value
        if address is None:
            raise OSError("the progress relay has no RelayReport")
        self.report = ProgressCallback(address)


@functools.lru_cache(maxsize=None)
def progress_relay() -> Optional[ProgressRelay]:
    """The relay where the package carries it (its wheels do); None
    elsewhere, and every report then enters Python."""
    try:
        return ProgressRelay(load("Quorvel.ProgressRelay"))
    except OSError:
        return None

"""The plain calls of the C host program (tests/hosts), read back from the
folder it wrote, so that a binding can repeat them and compare results."""

import os
import struct
from typing import Any, List, Optional

import numpy as np
import numpy.typing as npt

RESULTS_VARIABLE = "QUORVEL_HOST_RESULTS"


def results_folder() -> Optional[str]:
    return os.environ.get(RESULTS_VARIABLE)


def load_cases() -> List[List[str]]:
    folder = results_folder()
    if not folder:
        return []
    with open(os.path.join(folder, "cases.txt")) as listing:
        return [line.split() for line in listing if line.strip()]


def floats(path: str) -> npt.NDArray[np.float32]:
    return np.fromfile(path, dtype="<f4").astype(np.float32)


def parameter(bits: str) -> float:
    value: float = struct.unpack("<f", struct.pack("<I", int(bits, 16)))[0]
    return value


def same_floats(expected: Any, actual: Any) -> bool:
    """NaN equals any NaN; everything else bit for bit (-0.0 is not 0.0)."""
    want = np.asarray(expected, dtype=np.float32).ravel()
    got = np.asarray(actual, dtype=np.float32).ravel()
    if want.shape != got.shape:
        return False
    both_nan = np.isnan(want) & np.isnan(got)
    same_bits = want.view(np.uint32) == got.view(np.uint32)
    return bool(np.all(both_nan | same_bits))

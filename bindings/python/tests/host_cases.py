"""The plain calls of the C host program (tests/hosts), read back from the
folder it wrote, so that a binding can repeat them and compare results."""

import os
import struct

import numpy as np

RESULTS_VARIABLE = "QUORVEL_HOST_RESULTS"


def results_folder():
    return os.environ.get(RESULTS_VARIABLE)


def load_cases():
    folder = results_folder()
    if not folder:
        return []
    with open(os.path.join(folder, "cases.txt")) as listing:
        return [line.split() for line in listing if line.strip()]


def floats(path):
    return np.fromfile(path, dtype="<f4").astype(np.float32)


def parameter(bits):
    return struct.unpack("<f", struct.pack("<I", int(bits, 16)))[0]


def same_floats(expected, actual):
    """NaN equals any NaN; everything else bit for bit (-0.0 is not 0.0)."""
    expected = np.asarray(expected, dtype=np.float32).ravel()
    actual = np.asarray(actual, dtype=np.float32).ravel()
    if expected.shape != actual.shape:
        return False
    both_nan = np.isnan(expected) & np.isnan(actual)
    same_bits = expected.view(np.uint32) == actual.view(np.uint32)
    return bool(np.all(both_nan | same_bits))

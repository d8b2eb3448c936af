# The package is tested from the source tree: make it importable.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


import pytest  # noqa: E402

from quorvel import _progress  # noqa: E402


@pytest.fixture(autouse=True)
def every_report(monkeypatch: pytest.MonkeyPatch) -> None:
    """Every report of the library reaches the progress functions, as the
    tests of what the library reports need; test_progress.py tests the
    interval of a call left as it is."""
    monkeypatch.setattr(_progress, "FORWARD_INTERVAL_NS", 0)

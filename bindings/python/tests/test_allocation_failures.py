"""A call whose working memory the library cannot allocate never passes for
a result: the library returns as if done (its C interface has no way to say
otherwise), and the binding raises MemoryError wherever the call's contract
lets it tell, or else returns what the call would have (an empty result).

The calls run in a child process with an allocator preloaded that refuses
every request of at least QUORVEL_REFUSE_BYTES from the Quorvel libraries
(bindings/testing/refuse_allocations.c, whose path QUORVEL_REFUSE_ALLOCATIONS
names; CTest sets it)."""

import json
import os
import subprocess
import sys
from typing import Dict

import pytest

from refused_call import CASES, digest, run

TESTS = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ROOT = os.path.dirname(TESTS)
SHIM = os.environ.get("QUORVEL_REFUSE_ALLOCATIONS")

pytestmark = pytest.mark.skipif(
    not SHIM or not sys.platform.startswith("linux"),
    reason="QUORVEL_REFUSE_ALLOCATIONS names no refusing allocator (CTest sets it)")


def _refused_runs(
        tmp_path_factory: pytest.TempPathFactory, refused: int) -> Dict[str, Dict[str, str]]:
    assert SHIM is not None and os.path.isfile(SHIM), "no allocator at %s: build it" % SHIM
    folder = tmp_path_factory.mktemp("refused-%d" % refused)
    env = dict(os.environ, LD_PRELOAD=SHIM, QUORVEL_REFUSE_BYTES=str(refused),
               PYTHONPATH=os.pathsep.join([PACKAGE_ROOT, TESTS]))
    child = subprocess.run([sys.executable, "-B", os.path.join(TESTS, "refused_call.py"),
                            str(folder)], capture_output=True, text=True, timeout=120, env=env)
    assert child.returncode == 0, child.stderr
    reports = [json.loads(line) for line in child.stdout.splitlines()]
    return {report["case"]: report for report in reports}


@pytest.fixture(scope="module")
def everything_refused(tmp_path_factory: pytest.TempPathFactory) -> Dict[str, Dict[str, str]]:
    return _refused_runs(tmp_path_factory, 1)


@pytest.fixture(scope="module")
def large_buffers_refused(tmp_path_factory: pytest.TempPathFactory) -> Dict[str, Dict[str, str]]:
    # The intermediate images and the merge's write buffer, not the small tables.
    return _refused_runs(tmp_path_factory, 8192)


@pytest.mark.parametrize("case", list(CASES))
def test_a_refused_call_raises_memory_error_where_it_can_tell(
        case: str, everything_refused: Dict[str, Dict[str, str]],
        tmp_path: "os.PathLike[str]") -> None:
    report = everything_refused[case]
    right = run(case, str(tmp_path))
    assert right["outcome"] == "result"
    if CASES[case][1]:
        assert report["outcome"] == "MemoryError", report
        function = case.split()[0].rstrip(",")
        assert report["message"].startswith(function + "(): the library returned without")
    else:  # nothing tells, and nothing needs to: the result is empty either way
        assert report == {"outcome": "result", "digest": right["digest"], "case": case}


@pytest.mark.parametrize("case", list(CASES))
def test_a_call_whose_large_buffers_are_refused_never_returns_a_wrong_result(
        case: str, large_buffers_refused: Dict[str, Dict[str, str]],
        tmp_path: "os.PathLike[str]") -> None:
    report = large_buffers_refused[case]
    if report["outcome"] == "result":
        assert report["digest"] == run(case, str(tmp_path))["digest"]
    else:
        assert report["outcome"] == "MemoryError"


def test_a_refused_merge_into_a_file_keeps_the_earlier_file(
        everything_refused: Dict[str, Dict[str, str]]) -> None:
    assert everything_refused["merge into a file"]["left"] == "earlier"


def test_the_cases_digest_their_results() -> None:
    # The digest tells results apart by their bytes, dtype and shape.
    import numpy as np
    zeros = np.zeros((2, 3, 3), np.uint8)
    assert digest(zeros) != digest(zeros.reshape(3, 2, 3))
    assert digest(zeros) != digest(zeros.astype(np.float32))

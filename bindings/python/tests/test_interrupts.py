"""Ctrl-C during a call: a real SIGINT to a child process, at several
moments of the call. The call must stop, raise KeyboardInterrupt once the
library has returned, return no result and leave no file."""

import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

TESTS = os.path.dirname(os.path.abspath(__file__))
PACKAGE_ROOT = os.path.dirname(TESTS)
OPERATIONS = ["rescale", "rescale_radiance", "merge into a path", "merge into memory"]
EVERY_OPERATION = ["before the first report", "from the parent, at once",
                   "after the last report"]
RESCALE_ONLY = ["before the first report, no progress function", "in the progress function",
                "from the parent, 10 ms after the first report",
                "from the parent, 50 ms after the first report"]
CASES = ([(operation, timing) for operation in OPERATIONS for timing in EVERY_OPERATION]
         + [("rescale", timing) for timing in RESCALE_ONLY])


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT is sent with os.kill")
@pytest.mark.parametrize("operation,timing", CASES, ids=["%s, %s" % case for case in CASES])
def test_sigint_stops_the_call_and_is_raised_again(operation: str, timing: str,
                                                   tmp_path: Path) -> None:
    env = dict(os.environ, TMPDIR=str(tmp_path),
               PYTHONPATH=os.pathsep.join([PACKAGE_ROOT, TESTS]))
    child = subprocess.Popen(
        [sys.executable, "-B", os.path.join(TESTS, "interrupted_call.py"), operation, timing],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        env=env)
    try:
        if timing.startswith("from the parent"):
            assert child.stdout is not None and child.stdout.readline() == "started\n"
            delay = {"at once": 0, "10 ms after": 0.01, "50 ms after": 0.05}
            time.sleep(next(value for key, value in delay.items() if key in timing))
            child.send_signal(signal.SIGINT)
        out, err = child.communicate("sent\n", timeout=60)
    finally:
        child.kill()
    assert child.returncode == 0, err
    report = json.loads(out.splitlines()[-1])
    assert report["outcome"] == "KeyboardInterrupt"
    assert report["left"] == []  # no output, no scratch file
    assert report["handler restored"]
    assert "Exception ignored" not in err and err == ""

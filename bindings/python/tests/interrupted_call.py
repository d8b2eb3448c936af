"""One call that a real SIGINT interrupts, run as a child process by
test_interrupts.py:

    python interrupted_call.py OPERATION TIMING

Prints one line of JSON: how the call ended and what it left behind in the
folder TMPDIR names (the call's own folder)."""

import json
import os
import signal
import sys
from typing import Any, Callable, Dict

import numpy as np

import quorvel
from series import codes
from quorvel import _library, _progress

# Every report reaches the progress function, which counts them (as
# conftest.py sets it for the tests in the parent).
_progress.FORWARD_INTERVAL_NS = 0

operation, timing = sys.argv[1], sys.argv[2]
folder = os.environ["TMPDIR"]
output = os.path.join(folder, "out.rad")


def interrupt_this_process() -> None:
    os.kill(os.getpid(), signal.SIGINT)


class Interrupting:
    """Stands in for a loaded library: SIGINT arrives just before its
    function starts, or just after it has returned (its last report done)."""

    def __init__(self, library: Any) -> None:
        self._library = library

    def __getattr__(self, name: str) -> Callable[..., None]:
        native = getattr(self._library, name)

        def call(*arguments: Any) -> None:
            if timing.startswith("before the first report"):
                interrupt_this_process()
            native(*arguments)
            if timing == "after the last report":
                interrupt_this_process()

        return call


if timing.startswith(("before the first report", "after the last report")):
    libraries = _library.rescale(), _library.apply_response()
    setattr(_library, "rescale", lambda: Interrupting(libraries[0]))
    setattr(_library, "apply_response", lambda: Interrupting(libraries[1]))

reports = 0
WAIT_AT = 60  # of 88 to 125 reports


def progress(step: int, total: int) -> None:
    global reports
    reports += 1
    if reports == 1 and timing.startswith("from the parent"):
        print("started", flush=True)  # the parent sends SIGINT
    if reports == 3 and timing == "in the progress function":
        interrupt_this_process()
    if reports == WAIT_AT and timing.startswith("from the parent"):
        sys.stdin.readline()  # the call outlasts the parent's signal: "sent"


options: Dict[str, Any] = {} if timing.endswith("no progress function") else {"progress": progress}
images = codes(np.random.default_rng(5), (2, 1000, 1000, 3))
weights = np.ones(256, np.float32)
curves = np.stack([np.linspace(0, 1, 256, dtype=np.float32)] * 3)
source = os.path.join(folder, "source.rad")
if operation == "rescale_radiance":
    images[0, :400, :400].astype("<f4").tofile(source)
# The options are the progress function or none: either form.
api: Any = quorvel
try:
    if operation == "rescale":
        result = api.rescale(images[0], 1500, 1200, **options)
    elif operation == "rescale_radiance":
        result = api.rescale_radiance(source, 400, 400, 300, 300, **options)
    elif operation == "merge into a path":
        result = api.merge(images, weights, curves, [1, 0.5], output, **options)
    else:
        result = api.merge(images, weights, curves, [1, 0.5], **options)
    outcome = "returned %s" % (type(result).__name__,)
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
print(json.dumps({
    "outcome": outcome,
    "left": sorted(name for name in os.listdir(folder) if name != "source.rad"),
    "handler restored": signal.getsignal(signal.SIGINT) is signal.default_int_handler,
    "reports": reports,
}), flush=True)

"""Calls whose working memory the library may be refused, run as a child
process by test_allocation_failures.py with the refusing allocator
preloaded:

    LD_PRELOAD=libquorvel_refuse_allocations.so QUORVEL_REFUSE_BYTES=N \\
        python refused_call.py FOLDER

Prints one line of JSON per case: how the call ended, and a digest of its
result. The test runs the same cases without the allocator for the right
results."""

import hashlib
import json
import os
import sys
import threading
from typing import Any, Callable, Dict, List, Tuple

import numpy as np

import quorvel
from series import noise, series

IMAGE = noise(100, 100)
RADIANCE = np.random.default_rng(3).random((100, 100, 3), dtype=np.float32)
SERIES = series(60, 80)
NO_PIXELS = series(0, 0)


def _quiet(step: int, total: int) -> None:
    return None


def _fraction(done: float) -> None:
    return None


def _on_a_thread(call: Callable[[str], Any]) -> Callable[[str], Any]:
    def run(folder: str) -> Any:
        outcome: List[Any] = []

        def work() -> None:
            try:
                outcome.append(call(folder))
            except BaseException as error:  # handed to the caller's thread
                outcome.append(error)
        worker = threading.Thread(target=work)
        worker.start()
        worker.join()
        if isinstance(outcome[0], BaseException):
            raise outcome[0]
        return outcome[0]
    return run


def _source(folder: str) -> str:
    path = os.path.join(folder, "source.rad")
    if not os.path.exists(path):
        RADIANCE.tofile(path)
    return path


def _merge_into_file(folder: str, images: Any = SERIES[0]) -> Any:
    path = os.path.join(folder, "merged.rad")
    with open(path, "wb") as earlier:
        earlier.write(b"earlier")
    quorvel.merge(images, *SERIES[1:], path)
    with open(path, "rb") as merged:
        return np.frombuffer(merged.read(), np.uint8)


# name: (call, whether the binding can tell a refused call)
CASES: Dict[str, Tuple[Callable[[str], Any], bool]] = {
    "rescale": (lambda d: quorvel.rescale(IMAGE, 50, 70), True),
    "rescale, progress": (lambda d: quorvel.rescale(IMAGE, 150, 70, progress=_quiet), True),
    "rescale, fraction": (lambda d: quorvel.rescale(IMAGE, 50, 170, fraction=_fraction), True),
    "rescale of an empty source": (lambda d: quorvel.rescale(IMAGE[:0], 5, 4), True),
    "rescale to no columns, progress":
        (lambda d: quorvel.rescale(IMAGE, 0, 70, progress=_quiet), True),
    "rescale to no columns": (lambda d: quorvel.rescale(IMAGE, 0, 70), False),
    "rescale on a thread": (_on_a_thread(lambda d: quorvel.rescale(IMAGE, 30, 30)), True),
    "rescale_radiance of a file":
        (lambda d: quorvel.rescale_radiance(_source(d), 100, 100, 50, 70), True),
    "rescale_radiance of a file, progress":
        (lambda d: quorvel.rescale_radiance(_source(d), 100, 100, 150, 7, progress=_quiet), True),
    "rescale_radiance of an array": (lambda d: quorvel.rescale_radiance(RADIANCE, 50, 70), True),
    "merge into memory": (lambda d: quorvel.merge(*SERIES), True),
    "merge into memory, fraction": (lambda d: quorvel.merge(*SERIES, fraction=_fraction), True),
    "merge into memory on a thread": (_on_a_thread(lambda d: quorvel.merge(*SERIES)), True),
    "merge into a file": (_merge_into_file, True),
    "merge of no pixels into a file": (lambda d: _merge_into_file(d, NO_PIXELS[0]), True),
    "merge of no pixels into memory": (lambda d: quorvel.merge(*NO_PIXELS), False),
}


def digest(result: Any) -> str:
    array = np.ascontiguousarray(result)
    return "%s %s %s" % (array.dtype, array.shape, hashlib.sha256(array.tobytes()).hexdigest())


def run(name: str, folder: str) -> Dict[str, str]:
    try:
        return {"outcome": "result", "digest": digest(CASES[name][0](folder))}
    except MemoryError as error:
        return {"outcome": "MemoryError", "message": str(error)}


if __name__ == "__main__":
    for case in CASES:
        report = run(case, sys.argv[1])
        report["case"] = case
        if case == "merge into a file":
            with open(os.path.join(sys.argv[1], "merged.rad"), "rb") as left:
                report["left"] = left.read().decode("latin-1")
        print(json.dumps(report))

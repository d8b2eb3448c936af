"""How calls on several threads scale: the same work on 1 and on N threads.

    python3 bindings/python/bench/threads.py [--threads 8] [--calls 64]

Each case runs `calls` calls, once on one thread and once spread over N
threads, and prints calls per second for both and their ratio (the
scaling; N would be perfect). Resizes run with and without a progress
function, the latter as the binding passes reports on (at most every 5 ms,
through the progress relay), and beside it every report entering Python
(as before the relay) and the throttle without the relay; merges into
memory and into a file on /dev/shm.
"""

from __future__ import annotations

import argparse
import contextlib
import os
import sys
import tempfile
import threading
import time
from typing import Callable, Iterator, List

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
import quorvel  # noqa: E402
from quorvel import _library, _progress  # noqa: E402


@contextlib.contextmanager
def reports(every: bool = False, relay: bool = True) -> Iterator[None]:
    """every: each library report enters Python; relay: through the relay."""
    interval, loader = _progress.FORWARD_INTERVAL_NS, _library.progress_relay
    if every:
        _progress.FORWARD_INTERVAL_NS = 0
    if not relay:
        _library.progress_relay = lambda: None  # type: ignore[assignment]
    try:
        yield
    finally:
        _progress.FORWARD_INTERVAL_NS, _library.progress_relay = interval, loader


def run(work: Callable[[int], object], calls: int, threads: int) -> float:
    """Seconds for `calls` calls of work(index) spread over `threads` threads."""
    per_thread = [list(range(t, calls, threads)) for t in range(threads)]
    start = threading.Barrier(threads + 1)

    def loop(indices: List[int]) -> None:
        start.wait()
        for index in indices:
            work(index)

    workers = [threading.Thread(target=loop, args=(indices,)) for indices in per_thread]
    for worker in workers:
        worker.start()
    start.wait()
    began = time.perf_counter()
    for worker in workers:
        worker.join()
    return time.perf_counter() - began


def best(work: Callable[[int], object], calls: int, threads: int, rounds: int) -> float:
    work(0)  # warm: libraries loaded, pages touched
    return min(run(work, calls, threads) for _ in range(rounds))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--threads", type=int, default=8)
    parser.add_argument("--calls", type=int, default=64)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size", type=int, default=1000, help="source width and height")
    options = parser.parse_args()
    generator = np.random.default_rng(1)
    side = options.size
    image = generator.integers(0, 256, (side, side, 3), dtype=np.uint8)
    radiance = generator.random((side, side, 3), dtype=np.float32)
    series = generator.integers(0, 256, (3, side // 2, side // 2, 3), dtype=np.uint8)
    weights = np.ones(256, np.float32)
    curve = np.linspace(0, 1, 256, dtype=np.float32)
    folder = tempfile.mkdtemp(prefix="quorvel-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    source = os.path.join(folder, "source.rad")
    radiance.tofile(source)

    def ignore(step: int, total: int) -> bool:
        return False

    half = side // 2
    with_progress = lambda i: quorvel.rescale(image, half, half, progress=ignore)  # noqa: E731
    cases = [
        ("rescale, no progress", reports(), lambda i: quorvel.rescale(image, half, half)),
        ("rescale, progress", reports(), with_progress),
        ("  every report into Python", reports(every=True), with_progress),
        ("  throttled without the relay", reports(relay=False), with_progress),
        ("rescale, fraction", reports(),
         lambda i: quorvel.rescale(image, half, half, fraction=lambda done: None)),
        ("rescale_radiance file, progress", reports(),
         lambda i: quorvel.rescale_radiance(source, side, side, half, half, progress=ignore)),
        ("  every report into Python", reports(every=True),
         lambda i: quorvel.rescale_radiance(source, side, side, half, half, progress=ignore)),
        ("merge into memory", reports(),
         lambda i: quorvel.merge(series, weights, [curve] * 3, [1, 2, 4])),
        ("merge into /dev/shm file", reports(),
         lambda i: quorvel.merge(series, weights, [curve] * 3, [1, 2, 4],
                                 os.path.join(folder, "out%d.rad" % i))),
    ]
    print("%d calls, %d threads, best of %d; source %d x %d"
          % (options.calls, options.threads, options.rounds, side, side))
    print("%-34s %12s %12s %8s" % ("case", "1 thread/s", "N threads/s", "scaling"))
    try:
        for name, setting, work in cases:
            with setting:
                one = best(work, options.calls, 1, options.rounds)
                many = best(work, options.calls, options.threads, options.rounds)
            print("%-34s %12.1f %12.1f %7.2fx" % (name, options.calls / one, options.calls / many,
                                                  one / many))
            sys.stdout.flush()
    finally:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == "__main__":
    main()

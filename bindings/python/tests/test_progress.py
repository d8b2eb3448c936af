"""Progress: the library's (step, total) unchanged, the fraction done, and
how either stops a call."""
# pyright: reportPrivateUsage=false

import os
import signal
import sys
import threading
import time
from pathlib import Path
from types import FrameType
from typing import Any, Dict, List, Optional, Protocol, Tuple

import numpy as np
import numpy.typing as npt
import pytest

import quorvel
from quorvel import _library, _progress
from series import example_series, noise, series


def test_progress_receives_the_library_numbers_unchanged(tmp_path: Path) -> None:
    # 250 pixels: a report every 2 pixels, each with the image count as total.
    images = [np.full((10, 25, 3), 100, np.uint8)] * 3
    _, weights, curves, _ = example_series()
    reports: List[Tuple[int, int]] = []
    quorvel.merge(images, weights, curves, np.array([1, 2, 4], np.float32),
                  tmp_path / "m.rad", progress=lambda step, total: reports.append((step, total)))
    assert reports == [(step, 3) for step in range(0, 250, 2)]

    reports.clear()
    quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20,
                    progress=lambda step, total: reports.append((step, total)))
    assert reports == [(step, 100) for step in range(30)]


def _resize_source(tmp_path: Path, height: int, width: int) -> Path:
    path = tmp_path / "source.rad"
    np.ones((height, width, 3), "<f4").tofile(path)
    return path


# (call, steps the fraction counts): a merge's pixels, a resize's source
# rows and result columns.
def _in_memory(inputs: Tuple[Any, ...], **options: Any) -> Any:
    # With options of any type, more than one form would match.
    merge: Any = quorvel.merge
    return merge(*inputs, **options)


class Call(Protocol):
    """One of the calls below: call(folder, progress=..., fraction=...),
    named as the lambdas name them (t, **o)."""

    def __call__(self, t: Path, **o: Any) -> Any: ...


FRACTION_CASES: List[Tuple[str, Call, int]] = [
    ("merge of 250 pixels", lambda t, **o: quorvel.merge(*series(10, 25), t / "m.rad", **o), 250),
    ("merge of 7 pixels", lambda t, **o: _in_memory(series(1, 7), **o), 7),
    ("merge of 0 pixels", lambda t, **o: _in_memory(series(0, 7), **o), 0),
    ("rescale 10 x 10 to 20 x 20",
     lambda t, **o: quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20, **o), 30),
    ("rescale 1500 x 1000 to 1000 x 500",  # total 2500, last step 1995
     lambda t, **o: quorvel.rescale(np.zeros((1000, 1500, 3), np.uint8), 1000, 500, **o), 2000),
    ("rescale 0 x 0 to 0 x 0",
     lambda t, **o: quorvel.rescale(np.zeros((0, 0, 3), np.uint8), 0, 0, **o), 0),
    ("rescale_radiance 40 x 30 to 7 x 90",
     lambda t, **o: quorvel.rescale_radiance(_resize_source(t, 30, 40), 40, 30, 7, 90, **o), 37),
    ("rescale_radiance of an array",
     lambda t, **o: quorvel.rescale_radiance(np.ones((30, 40, 3), np.float32), 7, 90, **o), 37),
]


@pytest.mark.parametrize("call,steps", [case[1:] for case in FRACTION_CASES],
                         ids=[case[0] for case in FRACTION_CASES])
def test_fraction_is_the_share_of_steps_done_and_ends_with_one(call: Call, steps: int,
                                                               tmp_path: Path) -> None:
    reports: List[int] = []
    fractions: List[float] = []
    def progress(step: int, total: int) -> None:
        reports.append(step)

    call(tmp_path, progress=progress, fraction=fractions.append)
    # The documented formula, at the same moments as progress, then 1 if
    # the last report did not give it.
    expected = [min(1.0, (step + 1) / steps) for step in reports]
    if not expected or expected[-1] != 1.0:
        expected.append(1.0)
    assert fractions == expected and fractions.count(1.0) == 1
    assert all(0 < value <= 1 for value in fractions) and fractions == sorted(fractions)
    assert all(type(value) is float for value in fractions)


def test_a_resize_reports_its_last_step_below_its_total() -> None:
    # The reason for the fraction: the library's total is no step count.
    reports: List[Tuple[int, int]] = []
    quorvel.rescale(np.zeros((1000, 1500, 3), np.uint8), 1000, 500,
                    progress=lambda step, total: reports.append((step, total)))
    assert reports[-1] == (1975, 2500)


@pytest.mark.parametrize("stop", ["progress", "fraction"])
def test_returning_true_cancels(stop: str, tmp_path: Path) -> None:
    path = tmp_path / "cancelled.rad"
    images, weights, curves, inverse = example_series()
    def cancel_at_once(*report: Any) -> bool:
        return True

    cancel: Dict[str, Any] = {stop: cancel_at_once}
    assert quorvel.merge(images, weights, curves, inverse, path, **cancel) is False
    assert not path.exists()
    reports: List[Tuple[Any, ...]] = []

    def stop_at_third(*report: Any) -> bool:
        reports.append(report)
        return len(reports) == 3

    third: Dict[str, Any] = {stop: stop_at_third}
    assert quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20, **third) is None
    assert len(reports) == 3


# Every cancelled call's result.
CANCELLED: List[Tuple[str, Call, Optional[bool]]] = [
    ("merge into a path", lambda t, **o: quorvel.merge(*series(9, 9), t / "m.rad", **o), False),
    ("merge into memory", lambda t, **o: _in_memory(series(9, 9), **o), None),
    ("rescale", lambda t, **o: quorvel.rescale(np.zeros((9, 9, 3), np.uint8), 4, 4, **o), None),
    ("rescale_radiance of a file",
     lambda t, **o: quorvel.rescale_radiance(_resize_source(t, 9, 9), 9, 9, 4, 4, **o), None),
    ("rescale_radiance of an array",
     lambda t, **o: quorvel.rescale_radiance(np.ones((9, 9, 3), np.float32), 4, 4, **o), None),
]


@pytest.mark.parametrize("call,result", [case[1:] for case in CANCELLED],
                         ids=[case[0] for case in CANCELLED])
def test_a_cancelled_call_returns_its_cancelled_result(call: Call, result: Optional[bool],
                                                       tmp_path: Path) -> None:
    def after_the_first(step: int, total: int) -> bool:
        return step > 0

    assert call(tmp_path, progress=after_the_first) is result
    assert not (tmp_path / "m.rad").exists()


class Boom(Exception):
    pass


def test_exception_in_progress_cancels_and_is_raised_again(tmp_path: Path) -> None:
    path = tmp_path / "raised.rad"
    images, weights, curves, inverse = example_series()
    calls: List[int] = []

    def explode(step: int, total: int) -> None:
        calls.append(step)
        raise Boom("from the callback")

    with pytest.raises(Boom):
        quorvel.merge(images, weights, curves, inverse, path, progress=explode)
    assert calls == [0] and not path.exists()
    with pytest.raises(Boom):
        quorvel.rescale(np.zeros((10, 10, 3), np.uint8), 20, 20, progress=explode)
    assert calls == [0, 0]
    # The binding is usable again afterwards.
    assert quorvel.merge(images, weights, curves, inverse, path) is True


@pytest.mark.parametrize("error", [Boom("x"), SystemExit(3), KeyboardInterrupt(), GeneratorExit()],
                         ids=["Exception", "SystemExit", "KeyboardInterrupt", "GeneratorExit"])
@pytest.mark.parametrize("where", ["progress", "fraction", "final fraction"])
def test_any_base_exception_stops_the_call_and_is_raised_again(error: BaseException,
                                                                where: str) -> None:
    reports: List[Tuple[Any, ...]] = []

    def raising(*report: Any) -> None:
        reports.append(report)
        if where != "final fraction" or report == (1.0,):
            raise error

    # 150 steps, the last reported one 148: the final 1 comes after the call.
    function: Dict[str, Any] = {"progress" if where == "progress" else "fraction": raising}
    with pytest.raises(type(error)):
        quorvel.rescale(np.zeros((100, 100, 3), np.uint8), 50, 50, **function)
    assert len(reports) == (1 if where != "final fraction" else 76)


def test_an_exception_escaping_the_callback_is_caught_and_raised_again(
        capfd: pytest.CaptureFixture[str]) -> None:
    # An exception raised as the callback starts, before its try statement
    # (here by a tracer; in life by a signal handler), escapes to ctypes,
    # which would print it and go on. It must cancel the call and be raised.
    calls: List[int] = []

    def tracer(frame: FrameType, event: str, argument: Any) -> None:
        if event == "call" and frame.f_code is _progress.Relay._report.__code__:
            calls.append(1)
            if len(calls) == 2:
                raise Boom("at the callback's entry")
        return None

    sys.settrace(tracer)
    try:
        with pytest.raises(Boom):
            quorvel.rescale(np.zeros((100, 100, 3), np.uint8), 50, 50,
                            progress=lambda step, total: False)
    finally:
        sys.settrace(None)
    # The escape; then the report that cancels, unless ctypes' undefined
    # result already did.
    assert len(calls) in (2, 3)
    assert "Exception ignored" not in capfd.readouterr().err


def test_escapes_of_other_callbacks_still_reach_the_previous_hook(tmp_path: Path) -> None:
    # A call with a callback puts the hook in place.
    quorvel.rescale(np.zeros((4, 4, 3), np.uint8), 2, 2, progress=lambda step, total: False)
    seen: List[Any] = []
    previous, _progress._next_hook = _progress._next_hook, seen.append
    try:
        unraisable: Any = type("Unraisable", (), {"object": object(), "exc_value": Boom()})()
        sys.unraisablehook(unraisable)
    finally:
        _progress._next_hook = previous
    assert len(seen) == 1


def test_no_callback_without_progress_off_the_main_thread() -> None:
    # The library's path without reports is faster; off the main thread
    # nothing else could use them.
    seen: Dict[str, Any] = {}

    def work() -> None:
        relay = _progress.Relay(None, None, 10)
        seen["callback"] = relay.callback
        image = noise(40, 50, seed=3)
        seen["result"] = quorvel.rescale(image, 31, 17)
        seen["with progress"] = quorvel.rescale(image, 31, 17, progress=lambda s, t: None)

    thread = threading.Thread(target=work)
    thread.start()
    thread.join()
    assert seen["callback"] is False
    assert np.array_equal(seen["result"], seen["with progress"])
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler


@pytest.mark.skipif(not hasattr(signal, "SIGUSR1"), reason="needs SIGUSR1")
def test_a_programs_own_sigint_handler_gets_the_interrupt_and_is_restored() -> None:
    got: List[int] = []

    def handler(signum: int, frame: Optional[FrameType]) -> None:
        got.append(signum)

    def interrupt(step: int, total: int) -> None:
        if step == 3:
            os.kill(os.getpid(), signal.SIGINT)

    previous = signal.signal(signal.SIGINT, handler)
    try:
        result = quorvel.rescale(np.zeros((50, 50, 3), np.uint8), 20, 20, progress=interrupt)
        assert signal.getsignal(signal.SIGINT) is handler
    finally:
        signal.signal(signal.SIGINT, previous)
    # The handler chose not to raise: the call is cancelled, not completed.
    assert result is None and got == [signal.SIGINT]


def test_calls_on_several_threads_at_once_give_the_single_threads_results() -> None:
    images = [noise(300, 200, seed=seed)
              for seed in range(6)]
    expected = [quorvel.rescale(image, 123, 321) for image in images]
    results: List[Optional[npt.NDArray[np.uint8]]] = [None] * len(images)
    fractions: List[List[float]] = [[] for _ in images]

    def work(index: int) -> None:
        results[index] = quorvel.rescale(images[index], 123, 321,
                                         fraction=fractions[index].append)

    threads = [threading.Thread(target=work, args=(index,)) for index in range(len(images))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(got is not None and np.array_equal(got, want)
               for got, want in zip(results, expected))
    assert all(values[-1] == 1.0 and values == sorted(values) for values in fractions)


@pytest.fixture(params=["relay", "no relay"])
def default_interval(request: pytest.FixtureRequest, monkeypatch: pytest.MonkeyPatch) -> str:
    """The interval between reports passed on as a call leaves it, through
    the progress relay and, where the package lacks it, without."""
    monkeypatch.setattr(_progress, "FORWARD_INTERVAL_NS", 5_000_000)
    param: str = getattr(request, "param")
    if param == "no relay":
        monkeypatch.setattr(_library, "progress_relay", lambda: None)
    elif _library.progress_relay() is None:
        pytest.skip("the progress relay is not built here")
    return param


def test_reports_reach_python_at_most_every_interval(default_interval: str) -> None:
    # The library reports every 25 rows and columns of 1500 x 1000 -> 1000 x 500;
    # a progress function that takes 2 ms sees the first report and then
    # one at least 5 ms after the one before.
    seen: List[int] = []
    times: List[int] = []

    def slow(step: int, total: int) -> None:
        times.append(time.monotonic_ns())
        seen.append(step)
        time.sleep(0.002)

    image = noise(1000, 1500, seed=5)
    result = quorvel.rescale(image, 1000, 500, progress=slow)
    assert result is not None and np.array_equal(result, quorvel.rescale(image, 1000, 500))
    every = list(range(0, 2000, 25))
    assert seen[0] == 0 and set(seen) <= set(every) and seen == sorted(seen)
    assert len(seen) < len(every)
    assert all(later - earlier >= 4_000_000 for earlier, later in zip(times, times[1:]))


def test_a_cancel_and_the_report_count_hold_at_the_default_interval(default_interval: str) -> None:
    images, weights, curves, inverse = series(100, 100)
    assert quorvel.merge(images, weights, curves, inverse, progress=lambda s, t: True) is None
    fractions: List[float] = []
    assert quorvel.merge(images, weights, curves, inverse, fraction=fractions.append) is not None
    assert fractions[0] == 1 / 10000 and fractions[-1] == 1.0


def test_a_call_inside_a_progress_function_nests(default_interval: str) -> None:
    image = noise(300, 200, seed=9)
    inner: List[Optional[npt.NDArray[np.uint8]]] = []

    def progress(step: int, total: int) -> None:
        inner.append(quorvel.rescale(image, 20, 30, progress=lambda s, t: False))

    outer = quorvel.rescale(image, 150, 100, progress=progress)
    assert outer is not None and np.array_equal(outer, quorvel.rescale(image, 150, 100))
    assert inner and all(one is not None and np.array_equal(one, quorvel.rescale(image, 20, 30))
                         for one in inner)


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT is sent with os.kill")
def test_ctrl_c_stops_a_call_at_the_default_interval(default_interval: str) -> None:
    # The interrupt is seen at the next report passed on, or once the call
    # has returned: either way no result.
    reports: List[int] = []

    def interrupt(step: int, total: int) -> None:
        reports.append(step)
        if len(reports) == 1:
            os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        quorvel.rescale(noise(1000, 1500), 1000, 500, progress=interrupt)
    assert len(reports) == 1 and signal.getsignal(signal.SIGINT) is signal.default_int_handler

"""One native call's progress callback, and how it stops the call.

The callback passes the library's (step, total) to the caller's progress
function and turns it into a fraction for the caller's fraction function.

Reports reach Python at most every FORWARD_INTERVAL_NS: the first one, and
then one whenever the last one passed on is that old. Entering Python means
taking the interpreter's lock, and a resize reports every few microseconds
on a small picture: calls on several threads would queue for the lock at
nearly every report. Where the package carries the progress relay
(bindings/python/relay), the library calls that C function, which counts
every report and calls into Python only when one is due; elsewhere the
callback itself skips the reports that are not due, with the same result
but without the speed.
Everything that must stop the call ends in the same place: the callback
returns nonzero at the next report, and once the library has returned the
cause is raised again, so that an interrupted call never returns a result.

Two kinds of interruption cannot be caught by a try statement inside the
callback, so they are handled around it:

- Ctrl-C. Python raises KeyboardInterrupt at the next bytecode the main
  thread runs, which during a native call is the callback's first one,
  before any try statement. For the duration of a call on the main thread,
  SIGINT therefore only sets a flag that the callback reads; afterwards the
  program's own handler is put back and the signal raised again for it.
- An exception raised at the callback's entry by anything else (another
  signal's handler, a tracer). ctypes prints it as "Exception ignored" and
  returns garbage to the library. A hook on sys.unraisablehook records it
  for the call whose callback it came from, so it cancels that call and is
  raised again like any other.
"""

from __future__ import annotations

import ctypes
import signal
import sys
import threading
import time
from types import TracebackType
from typing import Any, Callable, Dict, Optional, Type

from . import _library

ProgressFunction = Callable[[int, int], Any]
FractionFunction = Callable[[float], Any]

# The least time between two reports passed on to Python: the interpreter's
# own default switch interval, so that a call's reports take the lock no
# more often than the interpreter hands it between threads anyway. A cancel
# or Ctrl-C takes effect at the next report passed on.
FORWARD_INTERVAL_NS = 5_000_000


class Relay:
    """The callback of one native call, which makes `steps` steps."""

    def __init__(self, progress: Optional[ProgressFunction],
                 fraction: Optional[FractionFunction], steps: int,
                 always: bool = False) -> None:
        self._progress = progress
        self._fraction = fraction
        self._has_steps = steps > 0
        self._steps = max(1, steps)  # a call without steps makes no reports
        self._last_fraction = -1.0
        self._interrupt = _InterruptGuard()
        self.cancelled = False
        self.error: Optional[BaseException] = None
        self._counted = 0  # the reports that reached _report
        self._interval = FORWARD_INTERVAL_NS
        self._due = 0  # when the next report is passed on (monotonic ns)
        self.entry = self._report  # the one object ctypes names when it reports an escape
        # Without a function to call, a callback only where the caller asks
        # for one (always): it lets Ctrl-C stop the call midway and proves
        # by its reports that the call ran. An interrupted call returns no
        # result either way.
        self.callback = progress is not None or fraction is not None or always
        # Without one, NULL: the library's faster path without reports.
        self.pointer = (_library.ProgressCallback(self.entry) if self.callback
                        else _library.ProgressCallback(0))
        self._relay = _library.progress_relay() if self.callback else None
        self._state: Optional[_library.RelayState] = None
        if self._relay is not None:
            self._state = _library.RelayState(self.pointer, self._interval, 0, 0, 0, None)
            self.pointer = self._relay.report

    @property
    def reports(self) -> int:
        """How many reports the library made."""
        return self._counted if self._state is None else int(self._state.reports)

    def _not_due(self) -> bool:
        # Without the relay, the throttle it would apply.
        self._counted += 1
        if self._interval <= 0:
            return False
        now = time.monotonic_ns()
        if self._counted > 1 and now < self._due:
            return True
        self._due = now + self._interval
        return False

    def _report(self, step: int, total: int) -> int:
        if self._state is None and self._not_due() and not self._interrupt.requested:
            return 1 if self.cancelled else 0
        try:
            if not self.cancelled and self.error is None and not self._interrupt.requested:
                if self._progress is not None and self._progress(step, total):
                    self.cancelled = True
                if self._fraction is not None and not self.cancelled:
                    self._publish(min(1.0, (step + 1) / self._steps))
        except BaseException as error:  # raised again once the call has returned
            self.error = error
        if self.error is not None or self._interrupt.requested:
            self.cancelled = True
        return 1 if self.cancelled else 0

    def _publish(self, value: float) -> None:
        self._last_fraction = value
        if self._fraction is not None and self._fraction(value):
            self.cancelled = True

    def call(self, function: Callable[..., None], *arguments: Any) -> bool:
        """Runs the native function with this callback as its last argument.
        Returns True when the call completed; False when the progress or
        fraction function cancelled it; raises what interrupted it."""
        with self._interrupt, _Escapes(self):
            # A Ctrl-C between the checks and here: no call at all.
            if not self._interrupt.requested:
                if self._relay is None or self._state is None:
                    function(*arguments, self.pointer)
                else:
                    state = ctypes.byref(self._state)
                    self._relay.enter(state)
                    try:
                        function(*arguments, self.pointer)
                    finally:
                        self._relay.leave(state)
        if self._interrupt.requested:
            self.cancelled = True
            self._interrupt.raise_again()
        if self.error is not None:
            error, self.error = self.error, None
            raise error
        return not self.cancelled

    def made_no_report(self) -> bool:
        """After a completed call: it had steps and a callback, yet the
        library never reported. Every export reports its first step, so it
        returned without doing its work (it could not allocate its working
        memory: the C contract has no other way to say so)."""
        return self.callback and self._has_steps and self.reports == 0

    def finish(self) -> None:
        """After a completed call: its fractions end with 1."""
        if self._fraction is not None and self._last_fraction != 1.0:
            self._last_fraction = 1.0
            self._fraction(1.0)


class _InterruptGuard:
    """While a call runs on the main thread, SIGINT sets a flag instead of
    raising KeyboardInterrupt; afterwards the previous handler is back."""

    def __init__(self) -> None:
        self.requested = False
        self._previous: Any = None
        self._installed = False

    @staticmethod
    def possible() -> bool:
        """Python itself handles SIGINT here: Ctrl-C must be able to stop
        the call (where SIGINT is ignored or kills the process, nothing
        needs a callback)."""
        return (threading.current_thread() is threading.main_thread()
                and callable(signal.getsignal(signal.SIGINT)))

    def _note(self, signum: int, frame: Any) -> None:
        self.requested = True

    def __enter__(self) -> "_InterruptGuard":
        if self.possible():
            previous = signal.getsignal(signal.SIGINT)
            try:
                # signal.signal first runs the handlers of pending signals:
                # a Ctrl-C just before raises here, and no call is made.
                signal.signal(signal.SIGINT, self._note)
            except ValueError:  # not the main interpreter
                return self
            self._previous = previous
            self._installed = True
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        if self._installed:
            self._installed = False
            # Pending signals reach _note before the handler changes.
            signal.signal(signal.SIGINT, self._previous)

    def raise_again(self) -> None:
        """Gives the interrupt to the program's own handler: the default one
        raises KeyboardInterrupt from here."""
        signal.raise_signal(signal.SIGINT)


# Calls in progress, by the identity of the function ctypes calls back.
_calls: Dict[int, Relay] = {}
_hook_lock = threading.Lock()
_forwarding = threading.local()
_next_hook: Callable[[Any], Any] = sys.__unraisablehook__


def _record_escape(unraisable: Any) -> None:
    relay = _calls.get(id(unraisable.object))
    if relay is not None and relay.entry is unraisable.object:
        if relay.error is None:
            relay.error = unraisable.exc_value
        relay.cancelled = True
        return
    if getattr(_forwarding, "active", False):
        # A hook installed after this one that passes reports on to it.
        sys.__unraisablehook__(unraisable)
        return
    _forwarding.active = True
    try:
        _next_hook(unraisable)
    finally:
        _forwarding.active = False


class _Escapes:
    """Registers a call with the hook for its duration."""

    def __init__(self, relay: Relay) -> None:
        self._relay = relay

    def __enter__(self) -> None:
        global _next_hook
        if not self._relay.callback:
            return
        with _hook_lock:
            if sys.unraisablehook is not _record_escape:
                _next_hook = sys.unraisablehook
                sys.unraisablehook = _record_escape
        _calls[id(self._relay.entry)] = self._relay

    def __exit__(self, kind: Optional[Type[BaseException]], value: Optional[BaseException],
                 traceback: Optional[TracebackType]) -> None:
        _calls.pop(id(self._relay.entry), None)

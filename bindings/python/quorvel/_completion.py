"""Telling a resize the library did from one it returned from undone.

The exports return nothing: one that cannot allocate its working memory
returns at once, exactly as if it had finished, and the caller's target
keeps what it held. What the C contract guarantees of a resize that ran
tells the two apart, for every call whose result has a pixel:

- The first result pixel is the source's first pixel: position 0 of both
  passes lies on the first sample, where the sampler returns that sample
  unchanged, and the store rules keep a byte and a non-negative float as it
  is (a negative or NaN float becomes 0.0). From an empty source it is 0.
- A float target holds no negative number but -0.0 once written: the float
  store rule turns every negative and NaN sample into 0.0.

So before the call the binding writes into the target's first byte a value
its first pixel cannot take, and into a float target's first and last
samples -1.0; a completed call overwrites all of them. A resize to an empty
target has no pixel to mark: there the callback's reports are the only
proof (_progress.Relay.made_no_report), and without a progress function
nothing tells, but its result, an empty array, is right either way.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Optional

import numpy as np

if TYPE_CHECKING:
    from numpy.typing import NDArray

# No float result is negative but -0.0; any other negative number marks a
# sample the library has not written.
UNWRITTEN_SAMPLE = -1.0


class Marks:
    """The marks written into one target before its resize."""

    def __init__(self, target: NDArray[Any], first_sample: Optional[int]) -> None:
        """first_sample: what a byte target's first sample becomes, None
        for a float target."""
        self._target = target.reshape(-1)
        self._first_sample = first_sample
        if self._target.size == 0:
            return
        if first_sample is None:
            self._target[0] = self._target[-1] = UNWRITTEN_SAMPLE
        else:
            self._target[0] = first_sample ^ 0xFF

    def untouched(self) -> bool:
        """After a completed call: a mark is still there."""
        if self._target.size == 0:
            return False
        if self._first_sample is None:
            return bool(self._target[0] == UNWRITTEN_SAMPLE or self._target[-1] == UNWRITTEN_SAMPLE)
        return int(self._target[0]) != self._first_sample


def first_byte(source: NDArray[np.uint8]) -> int:
    """What the first sample of a byte resize of `source` is."""
    return int(source.reshape(-1)[0]) if source.size else 0


def out_of_memory(function: str, intermediate_bytes: Optional[int] = None) -> MemoryError:
    """The error of a call the library returned from undone."""
    need = ("" if intermediate_bytes is None else
            " (%d bytes for this call's intermediate image alone)" % intermediate_bytes)
    return MemoryError(
        "%s(): the library returned without doing its work, as it does when it cannot "
        "allocate its working memory%s; its C interface has no way to report that"
        % (function, need))

"""Checks and conversions of the arguments, done before any native call.

A wrong type (a list or memoryview where an array is needed, a float where a
size is needed) raises TypeError; a wrong value, shape or dtype raises
ValueError. Images whose dtype converts to the needed one without losing
anything (float16 or big-endian float32 to float32) are converted. The
tables (weights, response curves, inverse exposures) follow one rule: an
array or a list of real numbers of any real dtype, rounded to float32 as
the C signature takes them, unless float32 cannot hold a value at all.

Messages name the public function whose argument they judge (named()).
"""

from __future__ import annotations

import contextlib
import ctypes
import math
import numbers
import operator
from typing import TYPE_CHECKING, Any, Generator, List, NamedTuple, Optional, Sequence, Tuple, cast

import numpy as np

if TYPE_CHECKING:
    from numpy.typing import NDArray

# Buffers of the native calls are indexed with signed 32-bit integers.
ELEMENT_LIMIT = 2 ** 31
# Every weighting and response table covers at least the 8-bit codes.
CODE_COUNT = 256


def _type_name(value: Any) -> str:
    return type(value).__name__


def size(value: Any, name: str) -> int:
    """A width or height: an integer from 0 to 2**31 - 1 (zero is legal)."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        number = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, _type_name(value))) from None
    if number < 0 or number >= ELEMENT_LIMIT:
        raise ValueError("%s must lie between 0 and 2**31 - 1, not %d" % (name, number))
    return number


def check_elements(count: int, what: str) -> None:
    if count >= ELEMENT_LIMIT:
        raise ValueError("%s would hold %d elements; the limit is 2**31 - 1" % (what, count))


def cubic_parameter(value: Any) -> float:
    """The kernel's parameter a: a real number that stays finite as the
    float32 the library receives (1e39 would become infinity)."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError("a must be a real number, not %s" % _type_name(value))
    single = ctypes.c_float(float(value)).value
    if not math.isfinite(single):
        raise ValueError("a must be a finite number (as a float32), not %r" % (value,))
    return single


def _converts_losslessly(have: np.dtype[Any], need: np.dtype[Any]) -> bool:
    # NumPy's "safe" casts keep every value; booleans are not pixel values.
    return have.kind != "b" and bool(np.can_cast(have, need, casting="safe"))


def array(value: Any, dtype: Any, name: str, ndim: Optional[int] = None) -> NDArray[Any]:
    """A C-contiguous array of dtype, from an array of that dtype or of one
    that converts to it losslessly."""
    need = np.dtype(dtype)
    if not isinstance(value, np.ndarray):
        raise TypeError("%s must be a NumPy array of %s, not %s"
                        % (name, need.name, _type_name(value)))
    given = cast("NDArray[Any]", value)
    if ndim is not None and given.ndim != ndim:
        raise ValueError("%s must have %d dimensions, not shape %s" % (name, ndim, given.shape))
    if given.dtype != need:
        if not _converts_losslessly(given.dtype, need):
            raise ValueError("%s must have dtype %s, not %s (which does not convert to it "
                             "without loss; convert it with .astype(np.%s) if rounding is "
                             "intended)" % (name, need.name, given.dtype, need.name))
        given = given.astype(need)
    return np.ascontiguousarray(given)


def rgb_image(value: Any, name: str, dtype: Any = np.uint8) -> NDArray[Any]:
    """A (height, width, 3) image."""
    image = array(value, dtype, name, ndim=3)
    if image.shape[2] != 3:
        raise ValueError("%s must have shape (height, width, 3), not %s" % (name, image.shape))
    check_elements(image.size, name)
    return image


class MergeInputs(NamedTuple):
    images: List[NDArray[Any]]
    width: int
    height: int
    weights: NDArray[Any]
    curves: List[NDArray[Any]]
    inverse_exposures: NDArray[Any]


def _images(images: Any) -> List[NDArray[Any]]:
    if isinstance(images, np.ndarray):
        if images.ndim != 4:
            raise ValueError("images must be one (count, height, width, 3) array or a sequence "
                             "of (height, width, 3) arrays, not an array of shape %s"
                             % (images.shape,))
        stack = array(images, np.uint8, "images", ndim=4)
        if stack.shape[3] != 3:
            raise ValueError("images must have shape (count, height, width, 3), not %s"
                             % (stack.shape,))
        check_elements(stack[0].size if len(stack) else 0, "each image")
        return list(stack)
    if not isinstance(images, (list, tuple)):
        raise TypeError("images must be a (count, height, width, 3) array or a list of "
                        "(height, width, 3) arrays, not %s" % _type_name(images))
    if not images:
        raise ValueError("images is empty: pass a (0, height, width, 3) array to merge no "
                         "images at all")
    listed = [rgb_image(image, "images[%d]" % index)
              for index, image in enumerate(cast("Sequence[Any]", images))]
    for index, image in enumerate(listed):
        if image.shape != listed[0].shape:
            raise ValueError("images[%d] has shape %s, images[0] has %s"
                             % (index, image.shape, listed[0].shape))
    return listed


def _curves(response_curves: Any, length: int) -> List[NDArray[Any]]:
    tables: Sequence[Any]
    if isinstance(response_curves, np.ndarray):
        stacked = cast("NDArray[Any]", response_curves)
        if stacked.ndim != 2:
            raise ValueError("response_curves must be three tables or a (3, n) array, not an "
                             "array of shape %s" % (stacked.shape,))
        tables = list(stacked)
    elif isinstance(response_curves, (list, tuple)):
        tables = cast(Sequence[Any], response_curves)
    else:
        raise TypeError("response_curves must be a (3, n) array or a list of three arrays, "
                        "not %s" % _type_name(response_curves))
    if len(tables) != 3:
        raise ValueError("response_curves must hold three tables, not %d" % len(tables))
    curves = [table(curve, "response_curves[%d]" % channel)
              for channel, curve in enumerate(tables)]
    for channel, curve in enumerate(curves):
        if len(curve) < length:
            raise ValueError("response_curves[%d] must hold at least %d entries "
                             "(max(256, len(weights))), not %d" % (channel, length, len(curve)))
    return curves


def table(value: Any, name: str) -> NDArray[np.float32]:
    """A one-dimensional table of float32 values (weights, a response
    curve, the inverse exposures), from an array or a list of real numbers
    of any real dtype, rounded to float32 as the C signature takes them. A
    value that float32 cannot hold at all, a finite one that would become
    infinite or a nonzero one that would become zero, is refused: it would
    change what the table says (a positive weight rounded to zero moves the
    usable code range)."""
    if isinstance(value, (list, tuple)):
        try:
            listed: NDArray[Any] = np.asarray(cast("Sequence[Any]", value))
        except ValueError as error:  # a ragged list
            raise ValueError("%s must be a flat list of numbers: %s" % (name, error)) from None
        return _float32_table(listed, name)
    if not isinstance(value, np.ndarray):
        raise TypeError("%s must be a NumPy array or a list of numbers, not %s"
                        % (name, _type_name(value)))
    return _float32_table(cast("NDArray[Any]", value), name)


def _float32_table(value: NDArray[Any], name: str) -> NDArray[np.float32]:
    if value.dtype.kind not in "fiu":
        raise ValueError("%s must hold real numbers, not %s" % (name, value.dtype))
    if value.ndim != 1:
        raise ValueError("%s must be one-dimensional, not shape %s" % (name, value.shape))
    check_elements(len(value), name)
    with np.errstate(over="ignore", under="ignore"):  # judged below
        single = np.ascontiguousarray(value, dtype=np.float32)
    if value.dtype.kind == "f" and value.dtype.itemsize > 4:  # integers always fit
        lost = np.flatnonzero((np.isinf(single) & np.isfinite(value))
                              | ((single == 0) & (value != 0)))
        if len(lost):
            index = int(lost[0])
            raise ValueError("%s[%d] is %r, which float32 cannot hold (it would become %r)"
                             % (name, index, value[index].item(), single[index].item()))
    return single


def inverse_exposures(value: Any, count: int) -> NDArray[np.float32]:
    """One positive, finite float32 per image."""
    name = "inverse_exposures"
    single = table(value, name)
    if len(single) != count:
        raise ValueError("%s holds %d values for %d images" % (name, len(single), count))
    bad = np.flatnonzero(~(np.isfinite(single) & (single > 0)))
    if len(bad):
        index = int(bad[0])
        raise ValueError("%s[%d] is %r: every inverse exposure (the reciprocal of the image's "
                         "exposure) must be a positive, finite float32"
                         % (name, index, np.asarray(value)[index].item()))
    return single


def merge_inputs(images: Any, weights: Any, response_curves: Any,
                 inverse: Any) -> MergeInputs:
    listed = _images(images)
    if isinstance(images, np.ndarray):
        height, width = images.shape[1], images.shape[2]
    else:
        height, width = listed[0].shape[:2]
    check_elements(len(listed), "images")
    weighting = table(weights, "weights")
    if len(weighting) < CODE_COUNT:
        raise ValueError("weights must hold at least %d entries, not %d"
                         % (CODE_COUNT, len(weighting)))
    curves = _curves(response_curves, max(CODE_COUNT, len(weighting)))
    exposures = inverse_exposures(inverse, len(listed))
    return MergeInputs(listed, int(width), int(height), weighting, curves, exposures)


def target_sizes(width: Any, height: Any, source_height: int) -> Tuple[int, int]:
    width = size(width, "width")
    height = size(height, "height")
    check_elements(width * height * 3, "the result")
    check_elements(source_height * width * 3, "the intermediate image")
    return width, height


def callback(value: Any, name: str) -> Any:
    if value is not None and not callable(value):
        raise TypeError("%s must be callable or None, not %s" % (name, _type_name(value)))
    return value


@contextlib.contextmanager
def named(function: str) -> Generator[None, None, None]:
    """Gives the TypeError, ValueError or OSError of a check a message that
    begins with the public function it was raised for ("rescale(): ...").
    Only the binding's own checks run inside: what a progress function
    raises is raised again as it was."""
    try:
        yield
    except OSError as error:
        if error.errno is not None and error.strerror is not None:
            raise type(error)(error.errno, "%s(): %s" % (function, error.strerror),
                              error.filename) from None
        raise type(error)("%s(): %s" % (function, error)) from None
    except (TypeError, ValueError) as error:
        # One with arguments of its own, or one that names the function.
        if type(error) not in (TypeError, ValueError) or str(error).startswith(function + "("):
            raise
        raise type(error)("%s(): %s" % (function, error)) from None

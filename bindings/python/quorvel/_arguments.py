"""Checks and conversions of the arguments, done before any native call.

A wrong type (a list or memoryview where an array is needed, a float where a
size is needed) raises TypeError; a wrong value, shape or dtype raises
ValueError. Arrays whose dtype converts to the needed one without losing
anything (float16 or big-endian float32 to float32) are converted; the
inverse exposures, a handful of numbers a host usually computes in double
precision, are rounded to float32 as the C signature takes them.
"""

from __future__ import annotations

import ctypes
import math
import numbers
import operator
from typing import TYPE_CHECKING, Any, List, NamedTuple, Optional, Sequence, Tuple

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
    if ndim is not None and value.ndim != ndim:
        raise ValueError("%s must have %d dimensions, not shape %s" % (name, ndim, value.shape))
    if value.dtype != need:
        if not _converts_losslessly(value.dtype, need):
            raise ValueError("%s must have dtype %s, not %s (which does not convert to it "
                             "without loss; convert it with .astype(np.%s) if rounding is "
                             "intended)" % (name, need.name, value.dtype, need.name))
        value = value.astype(need)
    return np.ascontiguousarray(value)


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
    listed = [rgb_image(image, "images[%d]" % index) for index, image in enumerate(images)]
    for index, image in enumerate(listed):
        if image.shape != listed[0].shape:
            raise ValueError("images[%d] has shape %s, images[0] has %s"
                             % (index, image.shape, listed[0].shape))
    return listed


def _curves(response_curves: Any, length: int) -> List[NDArray[Any]]:
    if isinstance(response_curves, np.ndarray):
        if response_curves.ndim != 2:
            raise ValueError("response_curves must be three tables or a (3, n) array, not an "
                             "array of shape %s" % (response_curves.shape,))
        tables: Sequence[Any] = list(response_curves)
    elif isinstance(response_curves, (list, tuple)):
        tables = response_curves
    else:
        raise TypeError("response_curves must be a (3, n) array or a list of three arrays, "
                        "not %s" % _type_name(response_curves))
    if len(tables) != 3:
        raise ValueError("response_curves must hold three tables, not %d" % len(tables))
    curves = [array(curve, np.float32, "response_curves[%d]" % channel, ndim=1)
              for channel, curve in enumerate(tables)]
    for channel, curve in enumerate(curves):
        if len(curve) < length:
            raise ValueError("response_curves[%d] must hold at least %d entries "
                             "(max(256, len(weights))), not %d" % (channel, length, len(curve)))
    return curves


def inverse_exposures(value: Any, count: int) -> NDArray[Any]:
    """One positive, finite float32 per image, from an array or a list of
    real numbers (rounded to float32)."""
    name = "inverse_exposures"
    if isinstance(value, (list, tuple)):
        try:
            value = np.asarray(value)
        except ValueError as error:  # a ragged list
            raise ValueError("%s must be a flat list of numbers: %s" % (name, error)) from None
    elif not isinstance(value, np.ndarray):
        raise TypeError("%s must be a NumPy array or a list of numbers, not %s"
                        % (name, _type_name(value)))
    if value.dtype.kind not in "fiu":
        raise ValueError("%s must hold real numbers, not %s" % (name, value.dtype))
    if value.ndim != 1:
        raise ValueError("%s must be one-dimensional, not shape %s" % (name, value.shape))
    if len(value) != count:
        raise ValueError("%s holds %d values for %d images" % (name, len(value), count))
    with np.errstate(over="ignore"):  # an overflow becomes infinity, refused below
        single = np.ascontiguousarray(value, dtype=np.float32)
    bad = np.flatnonzero(~(np.isfinite(single) & (single > 0)))
    if len(bad):
        index = int(bad[0])
        raise ValueError("%s[%d] is %r: every inverse exposure (the reciprocal of the image's "
                         "exposure) must be a positive, finite float32"
                         % (name, index, value[index].item()))
    return single


def merge_inputs(images: Any, weights: Any, response_curves: Any,
                 inverse: Any) -> MergeInputs:
    listed = _images(images)
    if isinstance(images, np.ndarray):
        height, width = images.shape[1], images.shape[2]
    else:
        height, width = listed[0].shape[:2]
    check_elements(len(listed), "images")
    table = array(weights, np.float32, "weights", ndim=1)
    if len(table) < CODE_COUNT:
        raise ValueError("weights must hold at least %d entries, not %d"
                         % (CODE_COUNT, len(table)))
    check_elements(len(table), "weights")
    curves = _curves(response_curves, max(CODE_COUNT, len(table)))
    exposures = inverse_exposures(inverse, len(listed))
    return MergeInputs(listed, int(width), int(height), table, curves, exposures)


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

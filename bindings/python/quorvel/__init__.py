"""Quorvel for Python: HDR exposure merge and cubic convolution resize.

    import numpy as np, quorvel
    quorvel.merge(images, weights, response_curves, inverse_exposures, "out.rad")
    radiance = quorvel.read_radiance("out.rad", width, height)
    small = quorvel.rescale(image, 320, 240)

Arrays are checked before anything reaches the native library: a wrong dtype,
shape or table length raises ValueError; an array that is not C-contiguous
is copied first.

Progress: a callable progress(step, total) receives the library's numbers
unchanged and cancels the call by returning True. In a merge the total is
the image count, not the pixel count, and the step is the index of the pixel
just written, so a host computes its own fraction as
step / (height * width). In a resize the steps count source rows and then
result columns and the total is max(100, source width + source height). An
exception raised inside the callable cancels the call and is raised again
once the library has returned.

The libraries are looked for in the folders that QUORVEL_LIB_DIR names,
then beside this package (where an installed package built with
QUORVEL_LIB_DIR set carries them), then on the system's search path.
"""

import ctypes
import os
import sys

import numpy as np

from . import _library

__all__ = ["merge", "rescale", "rescale_radiance", "read_radiance"]
try:
    from ._version import __version__  # written when the package is built
except ImportError:  # a source checkout used through PYTHONPATH
    from ._source_version import read as _read_version
    try:
        __version__ = _read_version()
    except OSError:  # a copy of the folder, away from its checkout
        __version__ = "0+unknown"

# Buffers of the native calls are indexed with signed 32-bit integers.
_ELEMENT_LIMIT = 2 ** 31


class _Progress:
    """Wraps a Python callable as the native callback, remembering a cancel
    request and any exception raised inside it."""

    def __init__(self, callable_):
        self._callable = callable_
        self.cancelled = False
        self.error = None
        # Kept as an attribute so that the C function pointer lives at least
        # as long as this object, which outlives the native call.
        self.pointer = _library.ProgressCallback(self._report)

    def _report(self, step, total):
        if self._callable is None:
            return 0
        try:
            stop = bool(self._callable(step, total))
        except BaseException as error:  # re-raised after the call
            self.error = error
            stop = True
        if stop:
            self.cancelled = True
        return 1 if stop else 0

    def finish(self):
        if self.error is not None:
            error, self.error = self.error, None
            raise error


def _narrow_path(path):
    if sys.platform == "win32" and isinstance(os.fspath(path), str):
        # The libraries open files by narrow path: the ANSI code page here.
        return os.fspath(path).encode("mbcs")
    return os.fsencode(path)


def _size(value, name):
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, (int, np.integer)):
        raise ValueError("%s must be an integer, not %r" % (name, value))
    value = int(value)
    if value < 0 or value >= _ELEMENT_LIMIT:
        raise ValueError("%s must lie between 0 and 2**31 - 1, not %d" % (name, value))
    return value


def _check_elements(count, what):
    if count >= _ELEMENT_LIMIT:
        raise ValueError("%s would hold %d elements; the limit is 2**31 - 1" % (what, count))


def _array(value, dtype, name, ndim=None):
    if not isinstance(value, np.ndarray):
        raise ValueError("%s must be a NumPy array of %s, not %s"
                         % (name, np.dtype(dtype).name, type(value).__name__))
    if value.dtype != np.dtype(dtype):
        raise ValueError("%s must have dtype %s, not %s"
                         % (name, np.dtype(dtype).name, value.dtype))
    if ndim is not None and value.ndim != ndim:
        raise ValueError("%s must have %d dimensions, not shape %s"
                         % (name, ndim, value.shape))
    return np.ascontiguousarray(value)


def _image(value, name):
    image = _array(value, np.uint8, name, ndim=3)
    if image.shape[2] != 3:
        raise ValueError("%s must have shape (height, width, 3), not %s" % (name, image.shape))
    _check_elements(image.size, name)
    return image


def _pointer(array, ctype):
    return array.ctypes.data_as(ctypes.POINTER(ctype))


def merge(images, weights, response_curves, inverse_exposures, path, progress=None):
    """Merges a bracketed series of exposures into the radiance file at path.

    images: a sequence of uint8 arrays of one shape (height, width, 3), or one
    uint8 array (count, height, width, 3). weights: float32 table of at least
    256 entries; all of them are scanned for the usable code range.
    response_curves: three float32 tables (channel 0, 1, 2), or a float32
    array (3, n), each at least max(256, len(weights)) long.
    inverse_exposures: float32 array, one value per image.

    The file is created or truncated. Returns True when the merge completed
    and False when progress cancelled it; a cancelled merge leaves no file.
    Note that progress receives (pixel index, image count).
    """
    if isinstance(images, np.ndarray) and images.ndim == 4:
        stack = _array(images, np.uint8, "images", ndim=4)
        if stack.shape[3] != 3:
            raise ValueError("images must have shape (count, height, width, 3), not %s"
                             % (stack.shape,))
        _check_elements(stack[0].size if len(stack) else 0, "each image")
        image_list = list(stack)
        height, width = stack.shape[1], stack.shape[2]
    else:
        if isinstance(images, np.ndarray):
            raise ValueError("images must be a sequence of (height, width, 3) arrays "
                             "or one (count, height, width, 3) array, not shape %s"
                             % (images.shape,))
        image_list = [_image(image, "images[%d]" % index) for index, image in enumerate(images)]
        if not image_list:
            raise ValueError("images is empty: pass a (0, height, width, 3) array "
                             "to merge no images at all")
        height, width = image_list[0].shape[:2]
        for index, image in enumerate(image_list):
            if image.shape != image_list[0].shape:
                raise ValueError("images[%d] has shape %s, images[0] has %s"
                                 % (index, image.shape, image_list[0].shape))

    weights = _array(weights, np.float32, "weights", ndim=1)
    if len(weights) < 256:
        raise ValueError("weights must hold at least 256 entries, not %d" % len(weights))
    _check_elements(len(weights), "weights")
    table_length = max(256, len(weights))
    if isinstance(response_curves, np.ndarray) and response_curves.ndim != 2:
        raise ValueError("response_curves must be three tables or a (3, n) array, "
                         "not shape %s" % (response_curves.shape,))
    curves = [_array(curve, np.float32, "response_curves[%d]" % channel, ndim=1)
              for channel, curve in enumerate(response_curves)]
    if len(curves) != 3:
        raise ValueError("response_curves must hold three tables, not %d" % len(curves))
    for channel, curve in enumerate(curves):
        if len(curve) < table_length:
            raise ValueError("response_curves[%d] must hold at least %d entries "
                             "(max(256, len(weights))), not %d"
                             % (channel, table_length, len(curve)))
    inverse = _array(inverse_exposures, np.float32, "inverse_exposures", ndim=1)
    if len(inverse) != len(image_list):
        raise ValueError("inverse_exposures holds %d values for %d images"
                         % (len(inverse), len(image_list)))
    _check_elements(len(image_list), "images")
    narrow = _narrow_path(path)

    curve_pointers = (ctypes.POINTER(ctypes.c_float) * 3)(
        *[_pointer(curve, ctypes.c_float) for curve in curves])
    image_pointers = (ctypes.POINTER(ctypes.c_uint8) * max(1, len(image_list)))(
        *[_pointer(image, ctypes.c_uint8) for image in image_list])
    report = _Progress(progress)
    _library.apply_response().Run(
        _pointer(weights, ctypes.c_float), curve_pointers, len(weights), width, height,
        _pointer(inverse, ctypes.c_float), narrow, len(image_list), image_pointers,
        report.pointer)
    report.finish()
    return not report.cancelled


def _target_sizes(width, height, source_height):
    width = _size(width, "width")
    height = _size(height, "height")
    _check_elements(width * height * 3, "the result")
    _check_elements(source_height * width * 3, "the intermediate image")
    return width, height


def rescale(image, width, height, a=-0.5, progress=None):
    """Resizes a uint8 (height, width, 3) image to width x height with the
    cubic convolution kernel of parameter a and returns the new image, or
    None when progress cancelled the resize."""
    source = _image(image, "image")
    source_height, source_width = source.shape[:2]
    width, height = _target_sizes(width, height, source_height)
    target = np.zeros((height, width, 3), dtype=np.uint8)
    report = _Progress(progress)
    _library.rescale().RunRescale_Byte(
        float(a), _pointer(source, ctypes.c_uint8), _pointer(target, ctypes.c_uint8),
        source_width, source_height, width, height, report.pointer)
    report.finish()
    return None if report.cancelled else target


def _check_radiance_file(path, width, height):
    needed = width * height * 12
    size = os.stat(path).st_size  # FileNotFoundError and the like, as open() gives
    if size < needed:
        raise ValueError("%s holds %d bytes, a %d x %d radiance file needs %d"
                         % (os.fsdecode(path), size, width, height, needed))


def rescale_radiance(path, source_width, source_height, width, height, a=-0.5,
                     progress=None):
    """Resizes the radiance file at path (source_width x source_height) and
    returns a float32 (height, width, 3) array, or None when progress
    cancelled the resize."""
    source_width = _size(source_width, "source_width")
    source_height = _size(source_height, "source_height")
    width, height = _target_sizes(width, height, source_height)
    _check_radiance_file(path, source_width, source_height)
    target = np.zeros((height, width, 3), dtype=np.float32)
    report = _Progress(progress)
    _library.rescale().RunRescale_Single(
        float(a), _narrow_path(path), _pointer(target, ctypes.c_float),
        source_width, source_height, width, height, report.pointer)
    report.finish()
    return None if report.cancelled else target


def read_radiance(path, width, height):
    """Reads a radiance file of width x height pixels as a float32
    (height, width, 3) array."""
    width = _size(width, "width")
    height = _size(height, "height")
    _check_elements(width * height * 3, "the image")
    _check_radiance_file(path, width, height)
    values = np.fromfile(path, dtype="<f4", count=width * height * 3)
    return values.astype(np.float32, copy=False).reshape(height, width, 3)

"""Quorvel for Python: HDR exposure merge and cubic convolution resize.

    import numpy as np, quorvel
    radiance = quorvel.merge(images, weights, response_curves, inverse_exposures)
    quorvel.merge(images, weights, response_curves, inverse_exposures, "out.rad")
    small = quorvel.rescale(image, 320, 240)
    smaller = quorvel.rescale_radiance("out.rad", width, height, 320, 240)

Functions
---------
merge             bracketed 8-bit exposures to a radiance image or file
rescale           resizes a uint8 (height, width, 3) image
rescale_radiance  resizes a radiance file or a float32 (height, width, 3) image
read_radiance     reads a radiance file as a float32 (height, width, 3) array

Every argument is checked before anything reaches the native library: a
wrong type (a list or memoryview where an array is needed) raises TypeError,
a wrong value, shape or dtype raises ValueError. An array that is not
C-contiguous is copied first; one whose dtype converts losslessly (float16
to float32) is converted. File errors the library keeps silent become
exceptions (FileNotFoundError, OSError, ValueError for a short radiance
file). Results are exact to the bit, as in every other host.

Progress and cancelling: every function takes ``progress(step, total)``,
which receives the library's numbers unchanged, and ``fraction(done)``,
which receives the fraction of the call's steps done, from 0 to 1 (ending
with exactly 1.0 when the call completes). Either cancels the call by
returning True; the call then returns None (False for a merge into a path).
An exception raised in either, and Ctrl-C on the main thread, cancel the call
too and are raised again once it has returned: an interrupted call never
returns a result. The library's reports reach the functions at most every
5 ms: its first one, then one whenever the last one passed on is 5 ms old
(entering Python at every report, every few microseconds, would make calls
on several threads queue for the interpreter's lock).

The libraries are looked for in the folders that QUORVEL_LIB_DIR names,
then beside this package (where an installed package built with
QUORVEL_LIB_DIR set carries them), then on the system's search path.
"""

from __future__ import annotations

import ctypes
import importlib
import inspect
import os
from typing import TYPE_CHECKING, Any, Callable, List, Optional, Union, cast, overload

import numpy as np

from . import _arguments, _completion, _files, _library, _progress

if TYPE_CHECKING:
    import numpy.typing as npt

__all__ = ["merge", "rescale", "rescale_radiance", "read_radiance", "__version__"]

__version__: str
try:
    # Written by the build; imported by name, as a source checkout lacks it.
    __version__ = str(importlib.import_module("._version", __name__).__version__)
except ImportError:  # a source checkout used through PYTHONPATH
    from ._source_version import read as _read_version
    try:
        __version__ = _read_version()
    except OSError:  # a copy of the folder, away from its checkout
        __version__ = "0+unknown"

PathArgument = _files.PathArgument
# A progress or fraction function may return True to cancel; the call then
# returns None (False for a merge into a path), so only a call with neither
# is typed as returning its result for certain.
ProgressFunction = Callable[[int, int], Any]
FractionFunction = Callable[[float], Any]


def _pointer(array: "npt.NDArray[Any]", ctype: Any) -> Any:
    return cast(Any, array.ctypes).data_as(ctypes.POINTER(ctype))



@overload
def merge(images: Union[npt.NDArray[np.uint8], List[npt.NDArray[np.uint8]]],
          weights: npt.ArrayLike, response_curves: Any, inverse_exposures: npt.ArrayLike,
          path: None = None, progress: None = None,
          fraction: None = None) -> npt.NDArray[np.float32]: ...


@overload
def merge(images: Union[npt.NDArray[np.uint8], List[npt.NDArray[np.uint8]]],
          weights: npt.ArrayLike, response_curves: Any, inverse_exposures: npt.ArrayLike,
          path: None = None, progress: Optional[ProgressFunction] = None,
          fraction: Optional[FractionFunction] = None) -> Optional[npt.NDArray[np.float32]]: ...


@overload
def merge(images: Union[npt.NDArray[np.uint8], List[npt.NDArray[np.uint8]]],
          weights: npt.ArrayLike, response_curves: Any, inverse_exposures: npt.ArrayLike,
          path: PathArgument, progress: Optional[ProgressFunction] = None,
          fraction: Optional[FractionFunction] = None) -> bool: ...


def merge(images: Any, weights: Any, response_curves: Any, inverse_exposures: Any,
          path: Optional[PathArgument] = None, progress: Optional[ProgressFunction] = None,
          fraction: Optional[FractionFunction] = None) -> Any:
    """Merges a bracketed series of exposures into one radiance image.

    Per pixel and channel the result is the weighted mean of the images'
    response values, each multiplied by its image's inverse exposure,
    counting an image only where its codes lie between those of its
    neighbours in exposure order.

    Parameters
    ----------
    images : ndarray or list of ndarray
        The exposures: one uint8 array of shape (count, height, width, 3), or
        a list of uint8 arrays of one shape (height, width, 3).
    weights : ndarray
        float32 weighting table indexed by 8-bit code, at least 256 entries;
        all of them are scanned for the usable code range.
    response_curves : ndarray or list of ndarray
        The response tables of channels 0, 1, 2: a float32 array of shape
        (3, n) or a list of three float32 arrays, each at least
        max(256, len(weights)) entries.
    inverse_exposures : array_like
        One value per image, the reciprocal of the image's exposure: an
        array or a list of real numbers, rounded to float32. Each must be
        positive and finite.
    path : str, bytes or os.PathLike, optional
        The radiance file to write (created, or replaced when it exists),
        in a folder that exists. Without it the image is returned instead.
    progress : callable, optional
        ``progress(pixel, image_count)``: the library reports about every
        hundredth of the pixels, with the index of the pixel just merged,
        and its first report and then one at least every 5 ms reach this
        function; note that the total is the image count, not the pixel
        count. Returning True cancels.
    fraction : callable, optional
        ``fraction(done)``, called at the same moments with
        ``min(1, (pixel + 1) / (height * width))`` and with 1.0 once the
        merge completes. Returning True cancels.

    Returns
    -------
    ndarray or None, without `path`
        The radiance image, float32 of shape (height, width, 3); None when
        the merge was cancelled (never without a progress or fraction
        function).
    bool, with `path`
        True when the file was written; False when the merge was cancelled.

    Raises
    ------
    TypeError
        An argument of the wrong type (a list where an array is needed).
    ValueError
        A wrong dtype, shape or table length; an inverse exposure that is
        not positive and finite.
    FileNotFoundError
        The folder of `path` does not exist (checked before the merge).
    OSError
        `path` is a folder or cannot be written (PermissionError...), or
        the merge did not leave exactly width * height * 12 bytes.
    MemoryError
        The library could not allocate its working memory, or the result
        did not fit in memory (see Notes).
    KeyboardInterrupt, or what `progress` or `fraction` raised
        The merge stopped; no file is written.

    Notes
    -----
    The merge writes a scratch file with an ASCII name beside `path` and
    renames it over `path` only once it holds the whole image, so a merge
    that fails, is cancelled or interrupted leaves an earlier file at
    `path` as it was, and a reader never sees a partial file. Without
    `path` the image stays in memory on Linux (an anonymous memory file
    the library writes as /proc/self/fd/N); elsewhere it goes through a
    scratch file in a private temporary folder, removed on every way out.

    The library cannot report a working buffer it could not allocate: it
    returns as if done. The merge always passes it a callback, whose first
    report, after the first pixel, comes even when the file cannot be
    opened; a merge of at least one pixel that made no report raises
    MemoryError, and so does one of no pixels that left no file.

    Examples
    --------
    >>> import numpy as np, quorvel
    >>> images = np.full((2, 1, 2, 3), 128, np.uint8)
    >>> curve = np.linspace(0, 1, 256, dtype=np.float32)
    >>> radiance = quorvel.merge(images, np.ones(256, np.float32),
    ...                          [curve, curve, curve], [1.0, 0.5])
    >>> radiance.shape, radiance.dtype
    ((1, 2, 3), dtype('float32'))
    """
    with _arguments.named("merge"):
        inputs = _arguments.merge_inputs(images, weights, response_curves, inverse_exposures)
        _arguments.callback(progress, "progress")
        _arguments.callback(fraction, "fraction")
        size = inputs.width * inputs.height * _files.RADIANCE_PIXEL_BYTES
        output = (None if path is None else
                  _files.MergeOutput(_files.text_path(path, "path"), size))
    if output is not None:
        try:
            relay = _merge_into(inputs, output.scratch, progress, fraction)
            if relay is None:
                return False
            with _arguments.named("merge"):
                output.check()
            output.place()
        finally:
            output.discard()
        relay.finish()
        return True
    with _files.scratch_file("merge.rad") as scratch:
        relay = _merge_into(inputs, scratch.path, progress, fraction)
        if relay is None:
            return None
        _files.check_scratch_result(scratch, size)
        result = _files.read_radiance_file(scratch.path, inputs.width, inputs.height)
    relay.finish()
    return result


def _merge_into(inputs: _arguments.MergeInputs, scratch: str,
                progress: Optional[ProgressFunction],
                fraction: Optional[FractionFunction]) -> Optional[_progress.Relay]:
    """Runs the merge into the scratch file. Returns its relay when the
    merge completed, None when it was cancelled."""
    curves = (ctypes.POINTER(ctypes.c_float) * 3)(
        *[_pointer(curve, ctypes.c_float) for curve in inputs.curves])
    images = (ctypes.POINTER(ctypes.c_uint8) * max(1, len(inputs.images)))(
        *[_pointer(image, ctypes.c_uint8) for image in inputs.images])
    # Always a callback: a merge reports after its first pixel even into a
    # file it cannot open, so a report proves it ran; and a merge lasts
    # long enough for Ctrl-C to want to stop it midway.
    relay = _progress.Relay(progress, fraction, inputs.width * inputs.height, always=True)
    completed = relay.call(
        _library.apply_response().Run, _pointer(inputs.weights, ctypes.c_float), curves,
        len(inputs.weights), inputs.width, inputs.height,
        _pointer(inputs.inverse_exposures, ctypes.c_float), _files.narrow_path(scratch),
        len(inputs.images), images)
    if not completed:
        return None
    if relay.made_no_report():
        raise _completion.out_of_memory("merge")
    return relay


@overload
def rescale(image: npt.NDArray[np.uint8], width: int, height: int, a: float = -0.5,
            progress: None = None,
            fraction: None = None) -> npt.NDArray[np.uint8]: ...


@overload
def rescale(image: npt.NDArray[np.uint8], width: int, height: int, a: float = -0.5,
            progress: Optional[ProgressFunction] = None,
            fraction: Optional[FractionFunction] = None) -> Optional[npt.NDArray[np.uint8]]: ...


def rescale(image: Any, width: Any, height: Any, a: Any = -0.5,
            progress: Optional[ProgressFunction] = None,
            fraction: Optional[FractionFunction] = None) -> Any:
    """Resizes an 8-bit RGB image with cubic convolution.

    Every source row is resized to the new width, then every column to the
    new height, with Keys' cubic kernel of parameter `a`; every sample of
    both passes is clamped to 0..255 and truncated.

    Parameters
    ----------
    image : ndarray
        uint8 array of shape (source_height, source_width, 3).
    width, height : int
        The size of the result, from 0 (legal: an empty result) to 2**31 - 1,
        with width * height * 3 and source_height * width * 3 below 2**31.
    a : float, optional
        The kernel's parameter, -0.5 by default; it must stay finite as a
        float32.
    progress : callable, optional
        ``progress(step, total)`` with the library's numbers: the steps
        count source rows, then result columns; the total is
        max(100, source_width + source_height), and the library reports a
        step when it is a multiple of total // 100; its first report and
        then one at least every 5 ms reach this function. Returning True
        cancels.
    fraction : callable, optional
        ``fraction(done)``, called at the same moments with
        ``min(1, (step + 1) / (source_height + width))`` and with 1.0 once
        the resize completes. Returning True cancels.

    Returns
    -------
    ndarray or None
        uint8 array of shape (height, width, 3); None when the resize was
        cancelled (the partly written result is dropped), never
        without a progress or fraction function.

    Raises
    ------
    TypeError
        `image` is not a NumPy array, a size is not an integer, `a` is not a
        real number, or a callback is not callable.
    ValueError
        A wrong dtype or shape, a negative or too large size, or an `a` that
        is NaN or infinite.
    MemoryError
        The library could not allocate its working memory (mostly the
        intermediate image, source_height * width * 3 samples), which it
        cannot report: the binding tells it from the target's first pixel,
        which a completed resize always writes, and with a progress
        function from its reports. A resize to an empty result without a
        progress function cannot tell, and returns the empty array.
    KeyboardInterrupt, or what `progress` or `fraction` raised
        The resize stopped.

    Examples
    --------
    >>> import numpy as np, quorvel
    >>> image = np.zeros((2, 4, 3), np.uint8)
    >>> image[0, 0] = (255, 0, 0)
    >>> quorvel.rescale(image, 8, 4)[0, 0]
    array([255,   0,   0], dtype=uint8)
    """
    with _arguments.named("rescale"):
        source = _arguments.rgb_image(image, "image")
        source_height, source_width = source.shape[:2]
        width, height = _arguments.target_sizes(width, height, source_height)
        parameter = _arguments.cubic_parameter(a)
        _arguments.callback(progress, "progress")
        _arguments.callback(fraction, "fraction")
    target = np.zeros((height, width, 3), dtype=np.uint8)
    marks = _completion.Marks(target, _completion.first_byte(source))
    # Without a progress function a resize takes the library's path without
    # reports, about a quarter faster; it lasts milliseconds to a second, and
    # Ctrl-C during it is raised once it returns.
    relay = _progress.Relay(progress, fraction, source_height + width)
    if not relay.call(_library.rescale().RunRescale_Byte, parameter,
                      _pointer(source, ctypes.c_uint8), _pointer(target, ctypes.c_uint8),
                      source_width, source_height, width, height):
        return None
    if marks.untouched() or relay.made_no_report():
        raise _completion.out_of_memory("rescale", source_height * width * 3)
    relay.finish()
    return target


@overload
def rescale_radiance(path: PathArgument, source_width: int, source_height: int, width: int,
                     height: int, a: float = -0.5, progress: None = None,
                     fraction: None = None) -> npt.NDArray[np.float32]: ...


@overload
def rescale_radiance(path: PathArgument, source_width: int, source_height: int, width: int,
                     height: int, a: float = -0.5, progress: Optional[ProgressFunction] = None,
                     fraction: Optional[FractionFunction] = None
                     ) -> Optional[npt.NDArray[np.float32]]: ...


@overload
def rescale_radiance(image: npt.NDArray[np.float32], width: int, height: int,
                     a: float = -0.5, progress: None = None,
                     fraction: None = None) -> npt.NDArray[np.float32]: ...


@overload
def rescale_radiance(image: npt.NDArray[np.float32], width: int, height: int,
                     a: float = -0.5, progress: Optional[ProgressFunction] = None,
                     fraction: Optional[FractionFunction] = None
                     ) -> Optional[npt.NDArray[np.float32]]: ...


def rescale_radiance(*arguments: Any, **keywords: Any) -> Any:
    """rescale_radiance(path, source_width, source_height, width, height, a=-0.5, progress=None, fraction=None)
    rescale_radiance(image, width, height, a=-0.5, progress=None, fraction=None)

    Resizes a radiance image, from a file or an array, with cubic
    convolution.

    As `rescale`, over float32 samples: negative and NaN samples become
    0.0, and there is no upper bound and no rounding.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        A radiance file of source_width x source_height pixels (three
        little-endian float32 per pixel, as `merge` writes it), at least
        source_width * source_height * 12 bytes long; extra bytes are
        ignored.
    source_width, source_height : int
        The size of the image in the file.
    image : ndarray
        Instead of a file, a float32 array of shape
        (source_height, source_width, 3); it is handed to the library as a
        memory file on Linux, elsewhere as a scratch file in a private
        temporary folder, removed afterwards.
    width, height : int
        The size of the result, from 0 (legal) to 2**31 - 1, with
        width * height * 3 and source_height * width * 3 below 2**31.
    a : float, optional
        The kernel's parameter, -0.5 by default; it must stay finite as a
        float32.
    progress : callable, optional
        ``progress(step, total)`` with the library's numbers, as in
        `rescale`. Returning True cancels.
    fraction : callable, optional
        ``fraction(done)`` with ``min(1, (step + 1) / (source_height +
        width))``, and 1.0 once the resize completes. Returning True
        cancels.

    Returns
    -------
    ndarray or None
        float32 array of shape (height, width, 3); None when the resize was
        cancelled (the partly written result is dropped), never
        without a progress or fraction function.

    Raises
    ------
    TypeError
        `path` is neither a path nor a NumPy array, a size is not an
        integer, `a` is not a real number, or a callback is not callable.
    FileNotFoundError
        There is no file at `path`.
    OSError
        `path` is a folder (IsADirectoryError), cannot be read
        (PermissionError) or is not a regular file.
    ValueError
        The file is shorter than source_width * source_height * 12 bytes
        (the message gives both lengths); a wrong dtype or shape of
        `image`; a negative or too large size; an `a` that is NaN or
        infinite.
    MemoryError
        As for `rescale`.
    KeyboardInterrupt, or what `progress` or `fraction` raised
        The resize stopped.

    Examples
    --------
    >>> import numpy as np, quorvel
    >>> quorvel.rescale_radiance(np.ones((2, 2, 3), np.float32), 3, 3).shape
    (3, 3, 3)
    """
    with _arguments.named("rescale_radiance"):
        if arguments:
            source = arguments[0]
        elif "image" in keywords or "path" in keywords:
            source = keywords.get("image", keywords.get("path"))
        else:
            raise TypeError("missing its first argument, a radiance file's path or a float32 "
                            "NumPy array")
        form: Callable[..., Any]
        if isinstance(source, np.ndarray):
            form, usage = _rescale_radiance_image, _IMAGE_FORM
        elif isinstance(source, (str, bytes, os.PathLike)):
            form, usage = _rescale_radiance_file, _FILE_FORM
        else:
            raise TypeError("the source must be a radiance file's path (str, bytes or "
                            "os.PathLike) or a float32 NumPy array, not %s"
                            % type(source).__name__)
        try:
            bound = usage.bind(*arguments, **keywords)
        except TypeError as error:  # as Python words it, but naming the public form
            raise TypeError("rescale_radiance%s: %s" % (usage, error)) from None
    return form(*bound.args, **bound.kwargs)


def _rescale_radiance_file(path: Any, source_width: Any, source_height: Any, width: Any,
                           height: Any, a: Any = -0.5,
                           progress: Optional[ProgressFunction] = None,
                           fraction: Optional[FractionFunction] = None) -> Any:
    with _arguments.named("rescale_radiance"):
        path = _files.text_path(path, "path")
        source_width = _arguments.size(source_width, "source_width")
        source_height = _arguments.size(source_height, "source_height")
        _arguments.check_elements(source_width * source_height * 3, "the source")
        width, height = _arguments.target_sizes(width, height, source_height)
        parameter = _arguments.cubic_parameter(a)
        _arguments.callback(progress, "progress")
        _arguments.callback(fraction, "fraction")
        _files.check_radiance_source(path, source_width, source_height)
    target = np.zeros((height, width, 3), dtype=np.float32)
    marks = _completion.Marks(target, None)
    # Without a progress function a resize takes the library's path without
    # reports, about a quarter faster; it lasts milliseconds to a second, and
    # Ctrl-C during it is raised once it returns.
    relay = _progress.Relay(progress, fraction, source_height + width)
    if not relay.call(_library.rescale().RunRescale_Single, parameter,
                      _files.narrow_path(path), _pointer(target, ctypes.c_float),
                      source_width, source_height, width, height):
        return None
    if marks.untouched() or relay.made_no_report():
        # The library leaves the target as it was, too, when it cannot open
        # the file: one that went away since the check is named as such.
        with _arguments.named("rescale_radiance"):
            _files.check_radiance_source(path, source_width, source_height)
        raise _completion.out_of_memory("rescale_radiance", source_height * width * 12)
    relay.finish()
    return target


def _rescale_radiance_image(image: Any, width: Any, height: Any, a: Any = -0.5,
                            progress: Optional[ProgressFunction] = None,
                            fraction: Optional[FractionFunction] = None) -> Any:
    with _arguments.named("rescale_radiance"):
        source = _arguments.rgb_image(image, "image", np.float32)
        source_height, source_width = source.shape[:2]
        _arguments.target_sizes(width, height, source_height)
        _arguments.cubic_parameter(a)
        _arguments.callback(progress, "progress")
        _arguments.callback(fraction, "fraction")
    with _files.scratch_file("source.rad") as scratch:
        _files.write_radiance_file(scratch.path, source)
        return _rescale_radiance_file(scratch.path, source_width, source_height, width, height,
                                      a, progress, fraction)


def _usage(form: Callable[..., Any]) -> inspect.Signature:
    """A form's signature as the messages about its arguments show it."""
    signature = inspect.signature(form)
    return signature.replace(
        parameters=[parameter.replace(annotation=inspect.Parameter.empty)
                    for parameter in signature.parameters.values()],
        return_annotation=inspect.Signature.empty)


_FILE_FORM = _usage(_rescale_radiance_file)
_IMAGE_FORM = _usage(_rescale_radiance_image)


def read_radiance(path: PathArgument, width: int, height: int) -> "npt.NDArray[np.float32]":
    """Reads a radiance file as an array.

    Parameters
    ----------
    path : str, bytes or os.PathLike
        A radiance file (three little-endian float32 per pixel, row after
        row), at least width * height * 12 bytes long; extra bytes are
        ignored.
    width, height : int
        The size of the image in the file (a radiance file does not store
        it).

    Returns
    -------
    ndarray
        float32 array of shape (height, width, 3).

    Raises
    ------
    TypeError
        `path` is not a path, or a size is not an integer.
    FileNotFoundError, OSError
        As for `rescale_radiance`.
    ValueError
        The file is shorter than width * height * 12 bytes, or a size is
        negative or too large.
    """
    with _arguments.named("read_radiance"):
        text = _files.text_path(path, "path")
        width = _arguments.size(width, "width")
        height = _arguments.size(height, "height")
        _arguments.check_elements(width * height * 3, "the image")
        _files.check_radiance_source(text, width, height)
    return _files.read_radiance_file(text, width, height)

"""The files around a native call: the merge's output, radiance sources and
scratch folders.

The C exports report no file errors: a merge that cannot open or write its
output, and a resize that cannot open its source, return as if they had
succeeded. This module checks what the library cannot say.
"""

from __future__ import annotations

import contextlib
import errno
import os
import secrets
import shutil
import stat
import sys
import tempfile
from typing import TYPE_CHECKING, Any, Generator, NamedTuple, Optional, Union, cast

import numpy as np

from ._completion import out_of_memory

if TYPE_CHECKING:
    from numpy.typing import NDArray

# One pixel of a radiance file: three little-endian float32 samples.
RADIANCE_PIXEL_BYTES = 12
RADIANCE_DTYPE = np.dtype("<f4")

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def narrow_path(path: str) -> bytes:
    """The path as the libraries take it: narrow, in the ANSI code page on
    Windows and in the file system encoding elsewhere."""
    if sys.platform == "win32":
        return path.encode("mbcs")
    return os.fsencode(path)


def text_path(path: Any, name: str) -> str:
    """A str, bytes or os.PathLike path as a str (TypeError otherwise)."""
    try:
        spelled = os.fspath(cast(PathArgument, path))
    except TypeError:
        raise TypeError("%s must be a path (str, bytes or os.PathLike), not %s"
                        % (name, type(path).__name__)) from None
    return os.fsdecode(spelled)


def _error(number: int, path: str) -> OSError:
    # OSError picks the subclass from the number (IsADirectoryError...).
    return OSError(number, os.strerror(number), path)


def _not_regular(path: str, what: str) -> OSError:
    return OSError("%s: %r is not a regular file" % (what, path))


class MergeOutput:
    """Where a merge writes: a scratch file with an ASCII name beside the
    output, renamed over the output only when it is complete.

    The renaming is atomic, so a reader never sees a partial file and a
    merge that fails or is cancelled leaves an earlier file at the path as
    it was. The scratch file is new, so its size proves the library wrote
    it (a file of the right size left at the path by an earlier run proves
    nothing). A symbolic link is followed, as the library's own open would.
    """

    def __init__(self, path: str, size: int) -> None:
        self.path = path
        self.size = size
        self._target = os.path.realpath(path)
        folder = os.path.dirname(self._target)
        if not os.path.isdir(folder):
            raise FileNotFoundError(errno.ENOENT, "the output's folder does not exist", folder)
        self._mode: Optional[int] = None
        try:
            present = os.stat(self._target)
        except FileNotFoundError:
            pass
        else:
            if stat.S_ISDIR(present.st_mode):
                raise _error(errno.EISDIR, path)
            if not stat.S_ISREG(present.st_mode):
                raise _not_regular(path, "the merge writes regular files only")
            if not os.access(self._target, os.W_OK):
                # The library would fail to open it; a rename would not.
                raise _error(errno.EACCES, path)
            self._mode = stat.S_IMODE(present.st_mode)
        self.scratch = os.path.join(folder, ".quorvel-%s.partial" % secrets.token_hex(8))

    def check(self) -> None:
        """After a completed merge: the scratch file must be there with
        exactly the image's bytes, else OSError naming the output."""
        written = _size_of(self.scratch)
        if written is None:
            self._creatable()
            if self.size == 0:
                # Nothing was to be written, so no write failed: the library
                # gave up before it opened the file.
                raise out_of_memory("merge")
            raise OSError("cannot write %r: the merge left no file (a write failed; is the "
                          "disk full?)" % (self.path,))
        if written != self.size:
            raise OSError("cannot write %r: the merge wrote %d of its %d bytes"
                          % (self.path, written, self.size))

    def place(self) -> None:
        """Renames the checked scratch file over the output."""
        if self._mode is not None:  # as a truncated file would have kept it
            os.chmod(self.scratch, self._mode)
        os.replace(self.scratch, self._target)

    def _creatable(self) -> None:
        # The library could not create the file, or removed it when a write
        # failed. Creating it here gives the system's own reason, if any.
        try:
            handle = os.open(self.scratch, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
        except OSError as cause:
            raise OSError(cause.errno, cause.strerror, self.path) from None
        os.close(handle)
        os.remove(self.scratch)

    def discard(self) -> None:
        """Removes the scratch file if it is there."""
        with contextlib.suppress(FileNotFoundError):
            os.remove(self.scratch)


class ScratchFile(NamedTuple):
    """A file of one call that the library opens by its path."""
    path: str
    in_memory: bool  # an anonymous memory file, not a file on a disk


def _memory_files() -> bool:
    # The library opens files by path: an anonymous memory file has one
    # where /proc names every open descriptor.
    return hasattr(os, "memfd_create") and os.path.isdir("/proc/self/fd")


@contextlib.contextmanager
def scratch_file(name: str) -> Generator[ScratchFile, None, None]:
    """An empty file for one call, gone on every way out.

    On Linux an anonymous memory file (memfd_create), handed to the library
    as /proc/self/fd/N: nothing reaches a disk, TEMP needs no room for it,
    and calls on several threads do not queue for the file system. Elsewhere
    a file in a private temporary folder, removed with the folder."""
    if _memory_files():
        descriptor = os.memfd_create("quorvel-" + name, os.MFD_CLOEXEC)
        try:
            yield ScratchFile("/proc/self/fd/%d" % descriptor, True)
        finally:
            os.close(descriptor)
        return
    folder = tempfile.mkdtemp(prefix="quorvel-")
    try:
        path = os.path.join(folder, name)
        open(path, "wb").close()
        yield ScratchFile(path, False)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def _size_of(path: str) -> Optional[int]:
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return None


def check_scratch_result(scratch: ScratchFile, size: int) -> None:
    """After a completed merge into a scratch file: it holds exactly the
    image's bytes."""
    written = _size_of(scratch.path)
    if written == size:
        return
    if scratch.in_memory:
        # A memory file's writes fail only for want of memory.
        raise MemoryError("merge(): the result did not fit in memory: %s of its %d bytes were "
                          "written" % (written, size))
    if written is None and size == 0:
        raise out_of_memory("merge")
    raise OSError("merge(): cannot write the scratch file %r in the temporary folder: the merge "
                  "wrote %s of its %d bytes (is the folder full?)" % (scratch.path, written, size))


def check_radiance_source(path: str, width: int, height: int) -> None:
    """The source of a resize or a read: a readable regular file of at least
    width * height * 12 bytes (a longer one is fine: the extra bytes are
    ignored)."""
    present = os.stat(path)  # FileNotFoundError, PermissionError, as open() gives them
    if stat.S_ISDIR(present.st_mode):
        raise _error(errno.EISDIR, path)
    if not stat.S_ISREG(present.st_mode):
        raise _not_regular(path, "a radiance source must be a file")
    with open(path, "rb") as source:  # PermissionError where it cannot be read
        have = os.fstat(source.fileno()).st_size
    needed = width * height * RADIANCE_PIXEL_BYTES
    if have < needed:
        raise ValueError("%r holds %d bytes; a %d x %d radiance file needs %d "
                         "(width * height * 12)" % (path, have, width, height, needed))


def read_radiance_file(path: str, width: int, height: int) -> NDArray[np.float32]:
    values = np.fromfile(path, dtype=RADIANCE_DTYPE, count=width * height * 3)
    return values.astype(np.float32, copy=False).reshape(height, width, 3)


def write_radiance_file(path: str, image: NDArray[Any]) -> None:
    np.ascontiguousarray(image, dtype=RADIANCE_DTYPE).tofile(path)

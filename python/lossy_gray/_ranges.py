"""A clip file read by byte ranges from any seekable file-like object (a local file, an HTTP or
object-store file opened through fsspec): the library plans the ranges a read at a rate needs, and only
those are read."""
from __future__ import annotations

import io
from typing import Callable, List, Optional, Tuple, Union

import numpy as np

from . import _core
from ._codec import FrameRange, _as_frames, _frame_range, _rate_within
from ._errors import Error
from ._frames import as_count, chroma_name
from ._info import ClipInfo, clip_info

#: Rounds of planning and reading before a plan that keeps naming ranges is taken as a fault (the
#: trailer, then the header and index, then the groups' ranges take three).
_MOST_ROUNDS = 8


def _pin_version(file) -> None:
    """An fsspec HTTP file: its server's ETag asked for once (a HEAD request), then every range asked
    with If-Match on it, so that a file replaced on the server answers 412 instead of another's bytes."""
    fs, kwargs = getattr(file, "fs", None), getattr(file, "kwargs", None)
    protocol = getattr(fs, "protocol", ())
    if not isinstance(kwargs, dict) or "http" not in (protocol if isinstance(protocol, tuple) else (protocol,)):
        return
    etag = fs.info(file.path).get("ETag")
    if etag:
        kwargs["headers"] = {**(kwargs.get("headers") or {}), "If-Match": etag}


class ClipReader:
    """Reads a clip file from ``file``, an object with ``seek`` and ``read`` (opened in binary mode),
    fetching only the byte ranges each read needs: the file's last bytes, header and index on creation,
    then for :meth:`decode` at a rate each group's range for that rate. A later read at a higher rate
    reads only what continues each group; no byte is read twice.

    For an HTTP file through fsspec, open it without read-ahead so that only these ranges travel::

        with fsspec.open(url, "rb", cache_type="none") as f:
            frames = lossy_gray.ClipReader(f).decode(0.25)

    A range that comes back short or fails is read again from where it stopped, ``retries`` times; then
    an OSError names it. An fsspec HTTP file whose server gave an ETag is read with If-Match on it: a
    file replaced on the server raises :class:`Error` ("the file changed") at the next range (its ETag is
    asked for once, by a HEAD request, when the reader is made). Bytes that differ from bytes read before (a file changed in between), or
    fail their checksums, raise :class:`Error`: never frames from mixed files.
    """

    def __init__(self, file, *, threads: int = 0, retries: int = 3) -> None:
        for method in ("seek", "read"):
            if not callable(getattr(file, method, None)):
                raise TypeError(f"file must be a seekable binary file-like object (it has no {method}())")
        self._file = file
        _pin_version(file)
        self._retries = as_count(retries, "retries")
        self._decoder = _core.Decoder()
        self._decoder.set_threads(as_count(threads, "threads"))
        self._size = file.seek(0, io.SEEK_END)
        self.bytes_read = 0  #: bytes read from ``file`` so far
        self.reads = 0  #: ranges read so far (each one seek and read, more after a retry)
        self._decoder.set_file_size(self._size)
        # The trailer, header and index, which the plan names alone while they are missing.
        try:
            self._fetch(lambda: [] if self._has_index() else self._decoder.plan_rate(0, 0, _core.RATE_ALL))
        except Error as failure:
            if failure.status != "corrupt":
                raise
            raise Error(f"{failure.message}: the file's end is not a clip file's (not a clip file, or a server "
                        "that ignores byte ranges sent the file's start for a range)", failure.code,
                        failure.description) from failure

    @property
    def size(self) -> int:
        """The file's length in bytes."""
        return self._size

    @property
    def info(self) -> ClipInfo:
        """What the clip holds; each group's ``rate_available`` follows the bytes read so far."""
        return clip_info(self._decoder, chroma_name)

    def fetch(self, rate: Optional[float] = None, groups: Optional[Tuple[int, int]] = None) -> None:
        """Reads what groups ``groups`` (first, count) of this file (indices from 0; None: all) need for
        a read at ``rate`` (None: everything)."""
        first, count = (0, 0) if groups is None else groups
        read_rate = _rate_within(rate, self._decoder.info()["rate"])
        self._fetch(lambda: self._decoder.plan_rate(first, count, read_rate))

    def group_bytes(self, index: int, rate: Optional[float] = None) -> int:
        """Bytes of group ``index``'s record (its own fields included) a read at ``rate`` takes."""
        return self._decoder.group_bytes(as_count(index, "group index"),
                                         _rate_within(rate, self._decoder.info()["rate"]))

    def decode(self, rate: Optional[float] = None, *,
               frames: FrameRange = None) -> Union[np.ndarray, Tuple[np.ndarray, np.ndarray, np.ndarray]]:
        """Frames at ``rate`` (None: everything the clip holds), all or ``frames`` as :func:`decode`
        takes them, after reading the ranges of their groups that the rate needs."""
        header = self._decoder.info()
        read_rate = _rate_within(rate, header["rate"])
        begin = (header["first_group"] - 1) * _core.GROUP_FRAMES
        first, count = _frame_range(frames, begin, header["frames"])
        first_group = (first - begin) // _core.GROUP_FRAMES
        last_group = (first + count - 1 - begin) // _core.GROUP_FRAMES
        self._fetch(lambda: self._decoder.plan_rate(first_group, last_group - first_group + 1, read_rate))
        planes, _, _ = self._decoder.read(first, count, read_rate)
        return _as_frames(planes)

    def _has_index(self) -> bool:
        try:
            self._decoder.group_bytes(0, _core.RATE_ALL)
            return True
        except Error:
            return False

    def _fetch(self, plan: Callable[[], List[Tuple[int, int]]]) -> None:
        for _ in range(_MOST_ROUNDS):
            ranges = plan()
            if not ranges:
                return
            for offset, size in ranges:
                self._decoder.feed_at(offset, self._read(offset, size))
        raise Error(f"the clip file keeps asking for more of its bytes after {_MOST_ROUNDS} rounds", 2, "corrupt")

    def _read(self, offset: int, size: int) -> bytes:
        """Bytes offset .. offset + size - 1, resumed where a failed or short read stopped."""
        got = bytearray()
        failures: List[str] = []
        while len(got) < size:
            self.reads += 1
            try:
                self._file.seek(offset + len(got))
                piece = self._file.read(size - len(got))
            except Exception as failure:  # noqa: BLE001 -- any reader's fault (OSError, aiohttp's, ...) is retried
                if getattr(failure, "status", None) == 412:
                    raise Error("the file changed on the server since it was opened (its ETag no longer matches)",
                                2, "corrupt") from failure
                piece, reason = b"", f"{type(failure).__name__}: {failure}"
            else:
                reason = "the file ended early" if not piece else ""
            self.bytes_read += len(piece or b"")
            got += piece or b""
            if reason:
                failures.append(reason)
                if len(failures) > self._retries:
                    raise OSError(f"bytes {offset} to {offset + size - 1} of the clip file could not be read "
                                  f"({len(failures)} tries, {len(got)} bytes came; last: {reason})")
        return bytes(got[:size])

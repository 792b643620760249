"""A decoder fed a clip file as its bytes arrive, giving the best frames the bytes so far allow."""
from __future__ import annotations

from typing import Optional, Tuple, Union

import numpy as np

from . import _core
from ._codec import _as_frames, _rate_within
from ._errors import Error
from ._frames import as_count, chroma_name
from ._info import ClipInfo, clip_info

_DECODABLE = ("whole", "partial")


class ProgressiveDecoder:
    """Feed chunks of a clip file with :meth:`feed`; :meth:`frames` decodes every frame whose group has
    arrived far enough, each group at the rate its bytes allow (or ``rate``, when lower), and
    :attr:`rate` is the lowest rate those frames were decoded at.
    """

    def __init__(self, *, threads: int = 0, max_frames: int = 0, max_samples: int = 0, max_memory: int = 0) -> None:
        self._decoder = _core.Decoder()
        self._decoder.set_threads(as_count(threads, "threads"))
        self._decoder.set_limits(as_count(max_samples, "max_samples"), as_count(max_memory, "max_memory"),
                                 as_count(max_frames, "max_frames"))
        self._rate = 0.0

    def feed(self, chunk: bytes) -> None:
        """Appends bytes of the clip file (any size). Bytes that cannot be a clip file raise Error."""
        if not isinstance(chunk, (bytes, bytearray, memoryview)):
            raise TypeError(f"chunk must be bytes, not {type(chunk).__name__}")
        self._decoder.feed(chunk)

    def end(self) -> None:
        """No more bytes will come: raises Error for a file cut short or damaged."""
        self._decoder.feed_end()

    @property
    def info(self) -> Optional[ClipInfo]:
        """What the clip holds, as far as its bytes arrived; None before its header."""
        return None if self._decoder.info() is None else clip_info(self._decoder, chroma_name)

    @property
    def rate(self) -> float:
        """The lowest rate the frames of the last :meth:`frames` call were decoded at (0 before any)."""
        return self._rate

    def frames(self, rate: Optional[float] = None) -> Union[None, np.ndarray, Tuple[np.ndarray, ...]]:
        """The frames of the leading groups that decode so far (None when none does yet)."""
        header = self._decoder.info()
        if header is None:
            return None
        read_rate = _rate_within(rate, header["rate"])
        groups = self._leading_groups()
        while groups:
            last = groups[-1]
            count = last["first_frame"] + last["frames"] - groups[0]["first_frame"]
            try:
                planes, reached, _ = self._decoder.read(groups[0]["first_frame"], count, read_rate)
            except Error as e:
                if e.status != "need more data":
                    raise
                groups.pop()  # its bytes so far do not reach its first decision: leave it out
                continue
            self._rate = reached
            return _as_frames(planes)
        return None

    def _leading_groups(self) -> list:
        groups = []
        for index in range(self._decoder.info()["groups"]):
            g = self._decoder.group_info(index)
            if not g["decodable"]:
                break
            groups.append(g)
        return groups

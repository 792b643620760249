"""A numcodecs codec, for chunked arrays (zarr, and Dask through it): each uint8 or uint16 chunk of
(height, width) or (frames, height, width) samples is one clip, coded at a rate in bits per sample or to a
PSNR target, and read back at any rate up to that one (``read_rate``, for quick looks). A chunk of more
dimensions is coded as the frames of its last three, one block of frames after another.

    import zarr
    from lossy_gray.numcodecs import LossyGray, open_array, quick_look
    z = zarr.array(frames, chunks=(16, 256, 256), compressor=LossyGray(rate=0.5))
    coarse = quick_look(z, 0.1)[...]       # every chunk at a tenth of a bit per sample
    checked = open_array("volume.zarr")    # a damaged chunk's error names the chunk

The codec is registered with numcodecs on import and through numcodecs' entry points, so arrays written
with it open where the package is installed. Its configuration carries a version; a newer one than this
package reads is refused rather than misread.
"""
from __future__ import annotations

import json
from collections.abc import MutableMapping
from typing import Any, Dict, Iterator, Optional

import numpy as np
from numcodecs.abc import Codec
from numcodecs.compat import ensure_bytes, ndarray_copy
from numcodecs.registry import register_codec

from . import _codec
from ._errors import Error
from ._frames import as_count, as_rate

#: The newest configuration this package writes and reads.
CONFIG_VERSION = 1


class LossyGray(Codec):
    """Codes each chunk as a clip.

    rate: bits per sample (above 0); with ``psnr`` the ceiling (default 8).
    psnr: the fewest bytes whose PSNR over the chunk reaches it (dB); a chunk the ceiling does not take
        there is coded at the ceiling.
    bits: sample depth, 8 for uint8 chunks (default) and 9 to 16 for uint16 ones (default 16).
    read_rate: decode at this rate (or the coded one, when lower) instead of everything there is.
    version: of the configuration; newer ones than :data:`CONFIG_VERSION` are refused.
    """

    codec_id = "lossy_gray"

    def __init__(self, rate: Optional[float] = None, psnr: Optional[float] = None, bits: Optional[int] = None,
                 read_rate: Optional[float] = None, version: int = CONFIG_VERSION) -> None:
        version = as_count(version, "lossy_gray codec configuration version", 1)
        if version > CONFIG_VERSION:
            raise ValueError(f"lossy_gray codec configuration version {version} is newer than this package reads "
                             f"(up to {CONFIG_VERSION}): install a newer lossy_gray to read these data")
        if rate is None and psnr is None:
            raise ValueError("the lossy_gray codec needs a rate (bits per sample) or a psnr target")
        self.rate = None if rate is None else as_rate(rate)
        self.psnr = None if psnr is None else as_rate(psnr, "psnr", 0.0, 200.0)
        if bits is not None and not 8 <= as_count(bits, "bits") <= 16:
            raise ValueError(f"bits {bits} is outside 8 to 16")
        self.bits = None if bits is None else int(bits)
        self.read_rate = None if read_rate is None else as_rate(read_rate, "read_rate")

    def get_config(self) -> Dict[str, Any]:
        return {"id": self.codec_id, "version": CONFIG_VERSION, "rate": self.rate, "psnr": self.psnr,
                "bits": self.bits, "read_rate": self.read_rate}

    def __repr__(self) -> str:
        settings = ", ".join(f"{k}={v!r}" for k, v in self.get_config().items() if k != "id" and v is not None)
        return f"LossyGray({settings})"

    def encode(self, buf: Any) -> bytes:
        chunk = np.asarray(buf)
        if chunk.dtype not in (np.uint8, np.uint16):
            raise TypeError(f"the lossy_gray codec takes uint8 or uint16 chunks, not {chunk.dtype}")
        if chunk.ndim < 2:
            raise ValueError(f"the lossy_gray codec takes chunks of shape (height, width), (frames, height, width) "
                             f"or more dimensions, not {chunk.shape}")
        if chunk.flags.f_contiguous and not chunk.flags.c_contiguous:
            # zarr reads a chunk back as the bytes of its memory, which the clip keeps in C order.
            raise ValueError("the lossy_gray codec takes chunks in C order (zarr's order='C'), not Fortran order")
        # Leading dimensions become frames; zarr gives the decoded frames the chunk's shape back.
        chunk = chunk.reshape((-1,) + chunk.shape[-2:])
        if chunk.dtype == np.uint8 and self.bits not in (None, 8):
            # Decoding gives samples of more than 8 bits as uint16, which a uint8 array cannot take back.
            raise ValueError(f"bits {self.bits} takes uint16 chunks; this chunk is uint8")
        return _codec.encode(chunk, self.rate, psnr=self.psnr, bits=self.bits, threads=1, best_effort=True)

    def decode(self, buf: Any, out: Any = None) -> np.ndarray:
        try:
            frames = _codec.decode_at_most(ensure_bytes(buf), self.read_rate)
        except Error as failure:
            raise Error(f"{_chunk_name(buf)}: {failure.message}", failure.code, failure.description) from failure
        if out is None:
            return frames
        out = np.asarray(out)
        if out.ndim > 1 and out.size == frames.size:
            np.copyto(out, frames.reshape(out.shape))  # by index, whatever the order of out's memory
            return out
        return ndarray_copy(frames, out)


def _chunk_name(buf: Any) -> str:
    where = getattr(buf, "chunk_name", None)
    if where is not None:
        return where
    # The codec alone sees bytes, not where they came from.
    return (f"a lossy_gray chunk of {len(ensure_bytes(buf))} bytes (open the array with "
            "lossy_gray.numcodecs.open_array to have its chunks named)")


def open_array(store: Any, mode: str = "r", path: Optional[str] = None, read_rate: Optional[float] = None,
               **kwargs: Any) -> Any:
    """``zarr.open_array``, but a chunk that cannot be decoded raises an error naming the chunk (its position
    in the chunk grid and its key). With ``read_rate`` (read-only), the chunks of an array coded with
    :class:`LossyGray` decode at that rate. Works with Dask's from_zarr too."""
    import zarr

    return _reopened(zarr.open_array(store, mode=mode, path=path, **kwargs), read_rate)


def quick_look(array: Any, read_rate: float) -> Any:
    """A read-only copy of the zarr array ``array`` (coded with :class:`LossyGray`) whose chunks decode at
    ``read_rate``: a coarser look that reads fewer of each chunk's bytes. Works with Dask's from_zarr too."""
    return _reopened(array, as_rate(read_rate, "read_rate"))


def _reopened(array: Any, read_rate: Optional[float]) -> Any:
    """``array`` opened again over its stores seen through :class:`_NamingStore`; with ``read_rate``
    read-only, its compressor's configuration given that read rate."""
    import zarr

    meta_key = f"{array.path}/.zarray" if array.path else ".zarray"
    meta = json.loads(bytes(array.store[meta_key]))
    given = {}
    if read_rate is not None:
        if (meta.get("compressor") or {}).get("id") != LossyGray.codec_id:
            raise ValueError(f"the array is coded with {array.compressor!r}, not the lossy_gray codec")
        meta["compressor"] = dict(meta["compressor"], read_rate=as_rate(read_rate, "read_rate"))
        given[meta_key] = json.dumps(meta).encode()
    prefix = f"{array.path}/" if array.path else ""
    separator = meta.get("dimension_separator") or "."
    store = _NamingStore(array.store, prefix, separator, given)
    chunk_store = None
    if array.chunk_store is not array.store:
        chunk_store = _NamingStore(array.chunk_store, prefix, separator, {})
    mode = "r" if given or array.read_only else "r+"
    return zarr.open_array(store, mode=mode, path=array.path, chunk_store=chunk_store)


class _NamedChunk(bytes):
    """A chunk's bytes that know which chunk they are, for the codec's error messages."""

    chunk_name: str


class _NamingStore(MutableMapping):
    """A store read through, whose chunks come as :class:`_NamedChunk`; the keys in ``given`` read as the
    bytes given there and make the store read-only (zarr 2 hands its codecs bytes alone, so the store is
    where a chunk's name can join them)."""

    def __init__(self, store: Any, prefix: str, separator: str, given: Dict[str, bytes]) -> None:
        self._store, self._prefix, self._separator, self._given = store, prefix, separator, given

    def __getitem__(self, key: str) -> Any:
        if key in self._given:
            return self._given[key]
        value = self._store[key]
        place = key[len(self._prefix):] if key.startswith(self._prefix) else None
        if place is None or not place[:1].isdigit():
            return value  # metadata, or another array's keys
        named = _NamedChunk(value)
        position = tuple(int(i) for i in place.split(self._separator) if i.isdigit())
        named.chunk_name = f"zarr chunk {position} (key {key!r})"
        return named

    def __setitem__(self, key: str, value: Any) -> None:
        if self._given:
            raise PermissionError("a quick look is read-only")
        self._store[key] = value

    def __delitem__(self, key: str) -> None:
        if self._given:
            raise PermissionError("a quick look is read-only")
        del self._store[key]

    def __contains__(self, key: object) -> bool:
        return key in self._given or key in self._store  # without reading the chunk

    def __iter__(self) -> Iterator[str]:
        return iter(self._store)

    def __len__(self) -> int:
        return len(self._store)


register_codec(LossyGray)

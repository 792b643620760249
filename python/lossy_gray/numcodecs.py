"""A numcodecs codec, for chunked arrays (zarr, and Dask through it): each uint8 or uint16 chunk of
(height, width) or (frames, height, width) samples is one clip, coded at a rate in bits per sample or to a
PSNR target, and read back at any rate up to that one (``read_rate``, for quick looks).

    import zarr
    from lossy_gray.numcodecs import LossyGray, quick_look
    z = zarr.array(frames, chunks=(16, 256, 256), compressor=LossyGray(rate=0.5))
    coarse = quick_look(z, 0.1)[...]       # every chunk at a tenth of a bit per sample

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
        if chunk.ndim == 2:
            chunk = chunk[None]
        elif chunk.ndim != 3:
            raise ValueError(f"the lossy_gray codec takes chunks of shape (height, width) or (frames, height, width), "
                             f"not {chunk.shape}")
        if chunk.flags.f_contiguous and not chunk.flags.c_contiguous:
            # zarr reads a chunk back as the bytes of its memory, which the clip keeps in C order.
            raise ValueError("the lossy_gray codec takes chunks in C order (zarr's order='C'), not Fortran order")
        if chunk.dtype == np.uint8 and self.bits not in (None, 8):
            # Decoding gives samples of more than 8 bits as uint16, which a uint8 array cannot take back.
            raise ValueError(f"bits {self.bits} takes uint16 chunks; this chunk is uint8")
        return _codec.encode(chunk, self.rate, psnr=self.psnr, bits=self.bits, threads=1, best_effort=True)

    def decode(self, buf: Any, out: Any = None) -> np.ndarray:
        frames = _codec.decode_at_most(ensure_bytes(buf), self.read_rate)
        if out is None:
            return frames
        out = np.asarray(out)
        if out.ndim > 1 and out.size == frames.size:
            np.copyto(out, frames.reshape(out.shape))  # by index, whatever the order of out's memory
            return out
        return ndarray_copy(frames, out)


def quick_look(array: Any, read_rate: float) -> Any:
    """A read-only copy of the zarr array ``array`` (coded with :class:`LossyGray`) whose chunks decode at
    ``read_rate``: a coarser look that reads fewer of each chunk's bytes. Works with Dask's from_zarr too."""
    import zarr

    meta_key = f"{array.path}/.zarray" if array.path else ".zarray"
    meta = json.loads(bytes(array.store[meta_key]))
    if (meta.get("compressor") or {}).get("id") != LossyGray.codec_id:
        raise ValueError(f"the array is coded with {array.compressor!r}, not the lossy_gray codec")
    meta["compressor"] = dict(meta["compressor"], read_rate=as_rate(read_rate, "read_rate"))
    chunk_store = None if array.chunk_store is array.store else array.chunk_store
    return zarr.open_array(_MetadataOverStore(array.store, meta_key, json.dumps(meta).encode()), mode="r",
                           path=array.path, chunk_store=chunk_store)


class _MetadataOverStore(MutableMapping):
    """A store read through, but for one key whose bytes are given."""

    def __init__(self, store: Any, key: str, value: bytes) -> None:
        self._store, self._key, self._value = store, key, value

    def __getitem__(self, key: str) -> Any:
        return self._value if key == self._key else self._store[key]

    def __setitem__(self, key: str, value: Any) -> None:
        raise PermissionError("a quick look is read-only")

    __delitem__ = __setitem__

    def __iter__(self) -> Iterator[str]:
        return iter(self._store)

    def __len__(self) -> int:
        return len(self._store)


register_codec(LossyGray)

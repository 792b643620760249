"""lossy_gray: a lossy, rate-scalable 3-D wavelet video coder for numpy arrays.

Encode once, decode at any rate up to the coded one::

    import lossy_gray
    clip = lossy_gray.encode(frames, 1.0)          # frames: (T, H, W) uint8/uint16, or (Y, U, V)
    low = lossy_gray.decode(clip, 0.25)            # same shape, at a quarter of the bits
    print(lossy_gray.psnr(frames, low))

Failures the library reports raise :class:`Error` (a ValueError); wrong arguments raise TypeError or
ValueError naming them. Coding releases the GIL.
"""
from ._core import version as _library_version
from ._codec import cut, decode, encode, extract, info, join, psnr
from ._errors import Error
from ._info import ClipInfo, GroupInfo
from ._progressive import ProgressiveDecoder

__version__ = _library_version()
__all__ = ["encode", "decode", "cut", "join", "extract", "info", "psnr", "ProgressiveDecoder", "ClipInfo",
           "GroupInfo", "Error"]

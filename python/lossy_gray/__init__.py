"""lossy_gray: a lossy, rate-scalable 3-D wavelet video coder for numpy arrays.

Encode once, decode at any rate up to the coded one::

    import lossy_gray
    clip = lossy_gray.encode(frames, 1.0)          # frames: (T, H, W) uint8/uint16, or (Y, U, V)
    low = lossy_gray.decode(clip, 0.25)            # same shape, at a quarter of the bits
    print(lossy_gray.psnr(frames, low))

Failures the library reports raise :class:`Error` (a ValueError); wrong arguments raise TypeError or
ValueError naming them. Coding releases the GIL. :mod:`lossy_gray.dask` codes long clips on a Dask
cluster, and :mod:`lossy_gray.numcodecs` is a codec for chunked arrays (zarr). :class:`ClipReader` reads
a clip from a seekable file-like object (a local or fsspec HTTP file) by the byte ranges a rate needs.
"""
import os as _os
import sys as _sys

try:
    import numpy as _numpy  # noqa: F401  (the package's one run-time need)
except ImportError as _missing:
    raise ImportError(f"lossy_gray needs numpy, which {_sys.executable} does not have: install numpy for that "
                      "interpreter (its package manager's python3-numpy, or pip install numpy)") from _missing
try:
    from ._core import version as _library_version
except ImportError as _missing:
    raise ImportError(f"lossy_gray's extension module could not be loaded from {_os.path.dirname(__file__)} "
                      f"({_missing}); a source folder holds none: install the package (pip install .) and run "
                      "outside the repository, or use the build tree (PYTHONPATH=build/python)") from _missing
from ._codec import cut, decode, encode, extract, info, join, psnr
from ._errors import Error
from ._info import ClipInfo, GroupInfo
from ._progressive import ProgressiveDecoder
from ._ranges import ClipReader

__version__ = _library_version()
__all__ = ["encode", "decode", "cut", "join", "extract", "info", "psnr", "ProgressiveDecoder", "ClipReader", "ClipInfo",
           "GroupInfo", "Error"]

"""Checks of the caller's arrays and numbers, turned into what the extension module takes."""
from __future__ import annotations

import math
import numbers
from typing import Iterable, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core

Frames = Union[np.ndarray, Tuple[np.ndarray, np.ndarray, np.ndarray]]
Metadata = Optional[Union[Mapping[str, str], Iterable[Tuple[str, str]]]]

CHROMA_NAMES = {"mono": 0, "420": 1, "422": 2, "444": 3}
_CHROMA_ALIASES = {"gray": "mono", "4:2:0": "420", "4:2:2": "422", "4:4:4": "444"}


def chroma_name(code: int) -> str:
    return {v: k for k, v in CHROMA_NAMES.items()}[code]


def chroma_code(chroma: Union[str, int]) -> int:
    if isinstance(chroma, numbers.Integral) and int(chroma) in CHROMA_NAMES.values():
        return int(chroma)
    if isinstance(chroma, str):
        name = _CHROMA_ALIASES.get(chroma, chroma)
        if name in CHROMA_NAMES:
            return CHROMA_NAMES[name]
    raise ValueError(f"chroma {chroma!r} is not one of 'mono', '420', '422', '444'")


def plane_shape(width: int, height: int, chroma: int, plane: int) -> Tuple[int, int]:
    """(height, width) of one plane of a width x height frame."""
    w, h = _core.plane_size(width, height, chroma, plane)
    return h, w


def _plane_array(plane: object, what: str) -> np.ndarray:
    if not isinstance(plane, np.ndarray):
        raise TypeError(f"{what} must be a numpy array, not {type(plane).__name__}")
    if plane.dtype.kind != "u" or plane.dtype.itemsize not in (1, 2):
        raise TypeError(f"{what} has dtype {plane.dtype}; uint8 or uint16 samples are expected")
    if plane.ndim != 3:
        raise ValueError(f"{what} has shape {plane.shape}; a (frames, height, width) array is expected")
    if plane.dtype.itemsize == 2 and not plane.dtype.isnative:
        plane = plane.astype(np.uint16)  # the library reads native-endian samples
    if plane.shape[2] > 1 and plane.strides[2] != plane.itemsize:
        plane = np.ascontiguousarray(plane)  # rows must be contiguous; anything else is read as it is
    return plane


def split_planes(frames: object, chroma: Union[str, int, None],
                 any_fitting_layout: bool = False) -> Tuple[list, int]:
    """The planes of `frames` and its chroma layout, checked against each other. Tiny planes fit several
    layouts: that is an error, unless any of them will do (`any_fitting_layout`, for comparing samples)."""
    if isinstance(frames, np.ndarray):
        planes = [_plane_array(frames, "frames")]
    elif isinstance(frames, (tuple, list)):
        if len(frames) != 3:
            raise ValueError(f"colour frames are a tuple of three planes (Y, U, V), not {len(frames)}")
        planes = [_plane_array(p, f"plane {name}") for p, name in zip(frames, "YUV")]
    else:
        raise TypeError(f"frames must be a (T, H, W) numpy array or a tuple (Y, U, V), not {type(frames).__name__}")
    dtypes = {p.dtype.itemsize for p in planes}
    if len(dtypes) != 1:
        raise TypeError("the three planes must have the same dtype")
    counts = {p.shape[0] for p in planes}
    if len(counts) != 1:
        raise ValueError(f"the planes hold different numbers of frames: {[p.shape[0] for p in planes]}")
    if planes[0].shape[0] == 0:
        raise ValueError("frames holds no frame")
    height, width = planes[0].shape[1:]
    if not (1 <= width <= _core.MAX_SIDE and 1 <= height <= _core.MAX_SIDE):
        raise ValueError(f"frames are {width}x{height}; width and height must be 1 to {_core.MAX_SIDE}")
    if len(planes) == 1:
        if chroma is not None and chroma_code(chroma) != 0:
            raise ValueError(f"chroma {chroma!r} needs three planes (Y, U, V); one array is mono")
        return planes, 0
    chroma_shape = tuple(planes[1].shape[1:]), tuple(planes[2].shape[1:])
    if chroma is not None:
        code = chroma_code(chroma)
        if code == 0:
            raise ValueError("chroma 'mono' takes one (T, H, W) array, not three planes")
        expected = plane_shape(width, height, code, 1)
        if chroma_shape != (expected, expected):
            raise ValueError(f"chroma planes of shape {chroma_shape[0]} and {chroma_shape[1]} do not fit "
                             f"{chroma_name(code)} with luma {height}x{width} (expected {expected})")
        return planes, code
    fits = [c for c in (1, 2, 3) if chroma_shape == (plane_shape(width, height, c, 1),) * 2]
    if not fits:
        raise ValueError(f"chroma planes of shape {chroma_shape[0]} and {chroma_shape[1]} fit no layout for "
                         f"luma {height}x{width}")
    if len(fits) > 1 and not any_fitting_layout:
        names = ", ".join(repr(chroma_name(c)) for c in fits)
        raise ValueError(f"chroma planes of shape {chroma_shape[0]} fit {names} for luma {height}x{width}; "
                         "give chroma= to choose")
    return planes, fits[0]


def sample_depth(planes: Sequence[np.ndarray], bits: object) -> Tuple[list, int]:
    """The planes in the sample type the library reads at `bits`, and the depth."""
    wide = planes[0].dtype.itemsize == 2
    if bits is None:
        return list(planes), 16 if wide else 8
    if not isinstance(bits, numbers.Integral) or isinstance(bits, bool):
        raise TypeError(f"bits must be a whole number, not {type(bits).__name__}")
    if not 8 <= bits <= 16:
        raise ValueError(f"bits {bits} is outside 8 to 16")
    if wide and bits == 8:
        raise ValueError("bits 8 takes uint8 frames; uint16 frames have 9 to 16 bits")
    if not wide and bits > 8:
        planes = [p.astype(np.uint16) for p in planes]
    return list(planes), int(bits)


def as_rate(value: object, what: str = "rate", low: float = 0.0, high: float = _core.MAX_RATE) -> float:
    """A rate above `low` and at most `high`, rounded to single precision as the file keeps it."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    rounded = float(np.float32(value))
    if not (low < rounded <= high):
        raise ValueError(f"{what} {value} must be above {low:g} and at most {high:g}")
    return rounded


def as_positive(value: object, what: str) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    if not 0 < value < math.inf:
        raise ValueError(f"{what} {value} must be above 0")
    return float(value)


def as_count(value: object, what: str, low: int = 0) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be a whole number, not {type(value).__name__}")
    if value < low:
        raise ValueError(f"{what} {value} is below {low}")
    return int(value)


def as_bytes(data: object) -> bytes:
    if isinstance(data, bytes):
        return data
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"data must be bytes, not {type(data).__name__}")


def metadata_pairs(metadata: Metadata) -> List[Tuple[str, str]]:
    """Metadata as (key, value) texts; the library takes C strings, so no NUL inside."""
    if metadata is None:
        return []
    pairs = list(metadata.items()) if isinstance(metadata, Mapping) else list(metadata)
    for pair in pairs:
        if not (isinstance(pair, tuple) and len(pair) == 2 and all(isinstance(t, str) for t in pair)):
            raise TypeError(f"metadata must map texts to texts; {pair!r} is not a (key, value) pair of texts")
        if "\0" in pair[0] or "\0" in pair[1]:
            raise ValueError(f"metadata {pair[0]!r} holds a NUL character")
    return pairs

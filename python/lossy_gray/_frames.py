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


#: What encode and the other calls take as frames, for the messages of the checks below.
EXPECTED_FRAMES = "a (frames, height, width) uint8 or uint16 numpy array, or a tuple of three such planes (Y, U, V)"


def _plane_array(plane: object, what: str, name: str) -> np.ndarray:
    """`plane` checked, as the library reads it; `what` says which argument it is, `name` is its name in code."""
    if not isinstance(plane, np.ndarray):
        raise TypeError(f"{what} must be a numpy array, not {type(plane).__name__}")
    if plane.dtype.kind != "u" or plane.dtype.itemsize not in (1, 2):
        raise TypeError(f"{what} has dtype {plane.dtype}; uint8 or uint16 samples are expected")
    if plane.ndim != 3:
        raise ValueError(f"{what} has shape {plane.shape}; a (frames, height, width) array is expected"
                         + _shape_hint(plane.shape, name))
    if plane.dtype.itemsize == 2 and not plane.dtype.isnative:
        plane = plane.astype(np.uint16)  # the library reads native-endian samples
    if plane.shape[2] > 1 and plane.strides[2] != plane.itemsize:
        plane = np.ascontiguousarray(plane)  # rows must be contiguous; anything else is read as it is
    return plane


def _shape_hint(shape: tuple, as_array: str) -> str:
    """What samples of that shape most likely are, and how to pass them (`as_array`: them as an array)."""
    if len(shape) == 2:
        return f": {shape} is one (height, width) frame, {as_array}[None] is a clip of that frame"
    if len(shape) == 3:
        return f" ({as_array} makes one)"
    if len(shape) == 4 and shape[-1] in (3, 4):
        return "; colour frames are a tuple of three planes (Y, U, V), not an array of RGB pixels"
    return ""


def _nested_shape(value: object) -> Optional[tuple]:
    """The shape of nested lists of numbers, or None when they are not a regular block of numbers."""
    try:
        with np.errstate(all="ignore"):
            block = np.asarray(value)
    except (ValueError, TypeError):
        return None
    return block.shape if block.dtype.kind in "biuf" else None


def _frames_of_sequence(frames: Union[list, tuple], what: str) -> list:
    """Planes given as a tuple or list: three arrays (Y, U, V). Anything else gets a message saying what it
    is, as lists of numbers or of 2-D frames are easily passed for a clip."""
    kind = type(frames).__name__
    if not frames:
        raise TypeError(f"{what} is an empty {kind}; {EXPECTED_FRAMES} is expected")
    arrays = [p for p in frames if isinstance(p, np.ndarray)]
    if arrays and len(arrays) == len(frames) and all(p.ndim == 2 for p in arrays):
        shapes = sorted({p.shape for p in arrays}, key=str)
        raise ValueError(f"{what} is a {kind} of {len(frames)} (height, width) arrays of shape "
                         f"{' or '.join(map(str, shapes))}; {EXPECTED_FRAMES} is expected "
                         f"(numpy.stack({what}) makes one of equal frames)")
    if len(frames) == 3 and arrays:
        return [_plane_array(p, f"plane {name} of {what}", name) for p, name in zip(frames, "YUV")]
    if arrays and len(arrays) == len(frames):
        raise ValueError(f"{what} is a {kind} of {len(frames)} arrays; {EXPECTED_FRAMES} is expected, "
                         f"not {len(frames)} planes")
    shape = _nested_shape(frames)
    if shape is None:
        raise TypeError(f"{what} is a {kind} of {len(frames)} items that are not a block of numbers; "
                        f"{EXPECTED_FRAMES} is expected")
    raise TypeError(f"{what} is a {kind} of numbers of shape {shape}; {EXPECTED_FRAMES} is expected"
                    + _shape_hint(shape, f"numpy.asarray({what}, numpy.uint8)"))


def split_planes(frames: object, chroma: Union[str, int, None], any_fitting_layout: bool = False,
                 what: str = "frames") -> Tuple[list, int]:
    """The planes of `frames` and its chroma layout, checked against each other. Tiny planes fit several
    layouts: that is an error, unless any of them will do (`any_fitting_layout`, for comparing samples).
    `what` names the argument in messages."""
    if isinstance(frames, np.ndarray):
        planes = [_plane_array(frames, what, what)]
    elif isinstance(frames, (tuple, list)):
        planes = _frames_of_sequence(frames, what)
    else:
        raise TypeError(f"{what} must be {EXPECTED_FRAMES}, not {type(frames).__name__}")
    if len({p.dtype.itemsize for p in planes}) != 1:
        raise TypeError(f"the planes of {what} have dtypes {', '.join(str(p.dtype) for p in planes)}; "
                        "all three must be the same")
    counts = {p.shape[0] for p in planes}
    if len(counts) != 1:
        raise ValueError(f"the planes of {what} hold different numbers of frames: {[p.shape[0] for p in planes]}")
    if planes[0].shape[0] == 0:
        raise ValueError(f"{what} holds no frame")
    height, width = planes[0].shape[1:]
    if not (1 <= width <= _core.MAX_SIDE and 1 <= height <= _core.MAX_SIDE):
        raise ValueError(f"{what} are {width}x{height}; width and height must be 1 to {_core.MAX_SIDE}")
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


def as_bytes(data: object, what: str = "data") -> bytes:
    if isinstance(data, bytes):
        return data
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data)
    raise TypeError(f"{what} must be bytes, not {type(data).__name__}")


def metadata_pairs(metadata: Metadata) -> List[Tuple[str, str]]:
    """Metadata as (key, value) texts; the library takes C strings, so no NUL inside."""
    if metadata is None:
        return []
    if isinstance(metadata, Mapping):
        pairs = list(metadata.items())
    elif isinstance(metadata, (str, bytes)) or not isinstance(metadata, Iterable):
        raise TypeError(f"metadata must be a dict of texts or (key, value) pairs of texts, not "
                        f"{type(metadata).__name__}")
    else:
        pairs = [tuple(p) if isinstance(p, list) else p for p in metadata]
    for pair in pairs:
        if not (isinstance(pair, tuple) and len(pair) == 2 and all(isinstance(t, str) for t in pair)):
            raise TypeError(f"metadata must map texts to texts; {pair!r} is not a (key, value) pair of texts")
        if "\0" in pair[0] or "\0" in pair[1]:
            raise ValueError(f"metadata {pair[0]!r} holds a NUL character")
    return pairs

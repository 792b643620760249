"""Encoding, decoding, cutting and measuring whole clips held in memory."""
from __future__ import annotations

from typing import Optional, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._errors import Error
from ._frames import (Frames, Metadata, as_bytes, as_count, as_positive, as_rate, chroma_name, metadata_pairs,
                      sample_depth, split_planes)
from ._info import ClipInfo, clip_info

#: The ceiling of a PSNR-target encode when no rate is given.
DEFAULT_PSNR_CEILING = 8.0
#: The PSNR a frame without any error counts as.
ERROR_FREE_PSNR = _core.PSNR_ERROR_FREE

FrameRange = Union[None, int, slice, range, Tuple[int, int]]


def encode(frames: Frames, rate: Optional[float] = None, *, psnr: Optional[float] = None,
           chroma: Union[str, int, None] = None, bits: Optional[int] = None, smoothing: int = 0, threads: int = 0,
           fps: Tuple[int, int] = (25, 1), file_version: int = 0, groups: Optional[Tuple[int, int]] = None,
           metadata: Metadata = None, allocation: str = "shared", psnr_kind: str = "clip",
           best_effort: bool = False) -> bytes:
    """Codes frames into a clip file: the bytes ``clip3d encode`` writes for the same frames and options.

    frames: a (T, H, W) uint8 or uint16 array (mono), or a tuple of three such planes (Y, U, V) whose
        chroma layout ("420", "422", "444") is given by ``chroma`` or inferred from their shapes.
    rate: bits per luma pixel (above 0, up to 1e8); with ``psnr`` the ceiling (default 8).
    psnr: the fewest bytes whose all-plane PSNR reaches it (dB), measured by ``psnr_kind``: "clip" (the
        PSNR of the mean MSE over the clip, as FFmpeg's psnr filter reports it), "group" (over each group)
        or "frame" (every frame). A target the ceiling does not reach raises :class:`Error` unless
        ``best_effort`` (then the clip is coded at the ceiling).
    allocation: "shared" (each group's bytes split among its planes by distortion) or "uniform" (the
        same bits per sample for every plane).
    bits: bits per sample, 8 for uint8 frames (default) and 9 to 16 for uint16 (default 16).
    smoothing: 0 to 7. threads: worker threads, 0 for all cores. fps: (numerator, denominator).
    file_version: 0 for the newest clip file version (3: each group's planes interleaved in layers, so
        that a read at any rate takes a prefix of its record), or 1, 2 or 3.
    groups: (first, last) from 1: code only those groups, as a part for :func:`join` (last 0: to the end).
    metadata: key and value texts the file keeps, in order (a dict or pairs); known keys are
        "chroma_siting", "color_range", "pixel_aspect" and "interlacing" (clip3d fills them from Y4M tags).

    The GIL is released while coding, so threads encode different clips in parallel.
    """
    return encode_part(frames, rate, psnr=psnr, chroma=chroma, bits=bits, smoothing=smoothing, threads=threads,
                       fps=fps, file_version=file_version, groups=groups, metadata=metadata, allocation=allocation,
                       psnr_kind=psnr_kind, best_effort=best_effort)


def encode_part(frames: Frames, rate: Optional[float] = None, *, psnr: Optional[float] = None,
                chroma: Union[str, int, None] = None, bits: Optional[int] = None, smoothing: int = 0,
                threads: int = 0, fps: Tuple[int, int] = (25, 1), file_version: int = 0,
                groups: Optional[Tuple[int, int]] = None, metadata: Metadata = None, lead_frames: int = 0,
                trail_frames: int = 0, allocation: str = "shared", psnr_kind: str = "clip",
                best_effort: bool = False) -> bytes:
    """:func:`encode` of frames that stand after ``lead_frames`` and before ``trail_frames`` others of
    their clip (coded as blank: with ``groups`` a part never codes them, the encoder only counts them)."""
    planes, code = split_planes(frames, chroma)
    planes, depth = sample_depth(planes, bits)
    if rate is None and psnr is None:
        raise ValueError("encode needs a rate or a psnr target")
    rate = as_rate(DEFAULT_PSNR_CEILING if rate is None else rate)
    target = 0.0 if psnr is None else as_rate(psnr, "psnr", 0.0, 200.0)
    first, last = _group_range(groups)
    if as_count(file_version, "file_version") > 3:
        raise ValueError(f"file_version {file_version} is not 0 (the newest), 1, 2 or 3")
    height, width = planes[0].shape[1:]
    return _core.encode(planes, width, height, depth, code, rate, target, as_count(smoothing, "smoothing"),
                        as_count(threads, "threads"), first, last, as_count(file_version, "file_version"),
                        *_fps(fps), metadata_pairs(metadata), as_count(lead_frames, "lead_frames"),
                        as_count(trail_frames, "trail_frames"), _choice(allocation, _ALLOCATIONS, "allocation"),
                        _choice(psnr_kind, _PSNR_KINDS, "psnr_kind"), bool(best_effort))


# The C interface's numbers for the named choices.
_ALLOCATIONS = dict(_core.ALLOCATIONS)
_PSNR_KINDS = dict(_core.PSNR_KINDS)


def _choice(value: object, choices: dict, what: str) -> int:
    if not isinstance(value, str) or value not in choices:
        raise ValueError(f"{what} must be one of {', '.join(repr(c) for c in choices)}, not {value!r}")
    return choices[value]


def decode(data: bytes, rate: Optional[float] = None, *, frames: FrameRange = None, threads: int = 0,
           scale: int = 1, frame_step: int = 1) -> Union[np.ndarray, Tuple[np.ndarray, np.ndarray, np.ndarray]]:
    """Decodes frames of a clip file at any rate up to the coded one (None: everything there is).

    frames: None for all, an index, a slice or range with step 1, or (start, stop).
    threads: worker threads, 0 for all cores.
    scale, frame_step: 1, 2, 4 or 8: 1/scale of the width and height (rounded up) and every
    frame_step-th frame, from the low bands alone (frame numbers then count the kept frames).
    Returns a (T, H, W) array for a mono clip, a tuple (Y, U, V) of such arrays for colour: the samples
    ``clip3d decode`` writes. Damaged or cut-short data raises :class:`Error`.
    """
    return _decode(data, rate, frames, threads, scale, frame_step)


def decode_at_most(data: bytes, rate: Optional[float],
                   threads: int = 1) -> Union[np.ndarray, Tuple[np.ndarray, np.ndarray, np.ndarray]]:
    """All frames at ``rate`` or, when the clip was coded at less, at everything there is."""
    return _decode(data, rate, None, threads, 1, 1, at_most=True)


def _decode(data: bytes, rate: Optional[float], frames: FrameRange, threads: int, scale: int, frame_step: int,
            at_most: bool = False):
    decoder = _decoder_of(as_bytes(data), threads)
    decoder.feed_end()
    decoder.set_reduction(as_count(scale, "scale", 1), as_count(frame_step, "frame_step", 1))
    info = decoder.info()
    if at_most and rate is not None and as_rate(rate) > float(np.float32(info["rate"])):
        rate = None
    read_rate = _rate_within(rate, info["rate"])
    # A part holds frames from its first group on; frame numbers count in the whole clip.
    group_frames = _core.GROUP_FRAMES // info["frame_step"]
    first, count = _frame_range(frames, (info["first_group"] - 1) * group_frames, info["frames"])
    planes, _, _ = decoder.read(first, count, read_rate)
    return _as_frames(planes)


def cut(data: bytes, rate: float, *, threads: int = 0) -> bytes:
    """The clip brought down to ``rate`` (at most the coded one): the bytes an encode at that rate writes."""
    data = as_bytes(data)
    coded = info(data).rate
    return _core.cut(data, _rate_within(as_rate(rate), coded), as_count(threads, "threads"))


def join(parts: Sequence[bytes], names: Optional[Sequence[str]] = None) -> bytes:
    """Parts made with ``encode(..., groups=...)``, in any order, as one clip file."""
    if isinstance(parts, (bytes, bytearray, memoryview)):
        raise TypeError("join takes a sequence of parts (bytes each), not one bytes object")
    parts = [as_bytes(p, f"parts[{i}]") for i, p in enumerate(parts)]
    if not parts:
        raise ValueError("join needs at least one part")
    if isinstance(names, str):
        raise TypeError(f"names must be a list of texts, one per part, not the one text {names!r}")
    names = [str(n) for n in (names or [])]
    if names and len(names) != len(parts):
        raise ValueError(f"join has {len(names)} names for {len(parts)} parts; give one name per part or none")
    return _core.join(parts, names)


def extract(data: bytes, number: int, plane: int = 0) -> bytes:
    """Plane ``plane`` (0 Y, 1 U, 2 V) of group ``number`` (from 1) as a plain compressed file."""
    return _core.extract(as_bytes(data), as_count(number, "group number", 1), as_count(plane, "plane"))


def info(data: bytes) -> ClipInfo:
    """Sizes, bits, chroma, frames and the groups (with their rates) of a clip file or the start of one."""
    decoder = _decoder_of(as_bytes(data), 1)
    try:
        decoder.feed_end()
    except Error:
        if decoder.info() is None:
            raise  # not even a header: nothing to describe (a damaged or short file still is described)
    return clip_info(decoder, chroma_name)


def psnr(a: Frames, b: Frames, peak: Optional[float] = None, summary: str = "mean") -> float:
    """The all-plane PSNR of ``b`` against ``a`` in dB, by the library's one PSNR of frames: each frame's
    MSE weighting the planes by their samples, an error-free frame counting as 100 dB.

    peak: the largest sample value (default 255 for uint8 frames, 65535 for uint16).
    summary: "mean" of the frames' PSNRs, "worst" frame's, or "of_mean": the PSNR of the mean MSE,
    which a PSNR target of kind "clip" is met on.
    """
    if summary not in _core.PSNR_SUMMARIES:
        raise ValueError(f"summary {summary!r} is not one of {', '.join(_core.PSNR_SUMMARIES)}")
    planes_a, code_a = split_planes(a, None, any_fitting_layout=True, what="a")
    planes_b, code_b = split_planes(b, code_a if code_a else None, what="b")
    if code_a != code_b or [p.shape for p in planes_a] != [p.shape for p in planes_b]:
        raise ValueError(f"the two clips differ in shape: {[p.shape for p in planes_a]} and "
                         f"{[p.shape for p in planes_b]}")
    if planes_a[0].dtype.itemsize != planes_b[0].dtype.itemsize:
        raise TypeError(f"the two clips differ in dtype: {planes_a[0].dtype} and {planes_b[0].dtype}")
    depth = 8 * planes_a[0].dtype.itemsize
    peak = float(2 ** depth - 1) if peak is None else as_positive(peak, "peak")
    height, width = planes_a[0].shape[1:]
    mse = _core.frame_mse(planes_a, planes_b, width, height, depth, code_a)
    samples = np.array([p.shape[1] * p.shape[2] for p in planes_a], dtype=np.float64)
    # The library sums whole squared errors per frame; each plane's MSE times its samples is that sum.
    squares = np.rint(mse * samples).sum(axis=1)
    return _core.psnr([float(s) for s in squares], int(samples.sum()), peak, _core.PSNR_SUMMARIES[summary])


def _decoder_of(data: bytes, threads: int):
    decoder = _core.Decoder()
    decoder.set_threads(as_count(threads, "threads"))
    decoder.feed(data)
    return decoder


def _rate_within(rate: Optional[float], coded: float) -> float:
    if rate is None:
        return _core.RATE_ALL
    value = as_rate(rate)
    if value > float(np.float32(coded)):
        raise ValueError(f"rate {rate} is above the clip's coded rate {float(np.float32(coded)):g}")
    return value


def _frame_range(frames: FrameRange, begin: int, total: int) -> Tuple[int, int]:
    """(first, count) of the frames asked for, within frames begin .. total - 1."""
    if frames is None:
        return begin, total - begin
    if isinstance(frames, bool):
        raise TypeError(f"frames must be an index, a slice, a range or (start, stop), not {frames}")
    if isinstance(frames, (int, np.integer)):
        start, stop = int(frames), int(frames) + 1
        if start < 0:
            start, stop = start + total, stop + total
    elif isinstance(frames, (slice, range)):
        if frames.step not in (None, 1):
            raise ValueError(f"frames {frames} must have step 1")
        start, stop, _ = slice(frames.start, frames.stop).indices(total)
        start = max(start, begin) if frames.start is None else start
    elif isinstance(frames, tuple) and len(frames) == 2:
        start, stop = (as_count(v, "frame index") for v in frames)
    else:
        raise TypeError(f"frames must be an index, a slice, a range or (start, stop), not {frames!r}")
    if not (begin <= start < stop <= total):
        held = f"the clip's {total} frames" if begin == 0 else f"frames {begin} to {total - 1}, which this part holds"
        raise ValueError(f"frames {frames} are not within {held}")
    return start, stop - start


def _group_range(groups: Optional[Tuple[int, int]]) -> Tuple[int, int]:
    if groups is None:
        return 0, 0
    if not isinstance(groups, tuple) or len(groups) != 2:
        raise TypeError(f"groups must be (first, last) from 1, last 0 meaning to the end, not {groups!r}")
    first = as_count(groups[0], "first group", 1)
    last = as_count(groups[1], "last group") if groups[1] is not None else 0
    if last and last < first:
        raise ValueError(f"groups {groups}: the last group comes before the first")
    return first, last


def _fps(fps: Tuple[int, int]) -> Tuple[int, int]:
    if not isinstance(fps, tuple) or len(fps) != 2:
        raise TypeError(f"fps must be (numerator, denominator), not {fps!r}")
    return as_count(fps[0], "fps numerator", 1), as_count(fps[1], "fps denominator", 1)


def _as_frames(planes: list) -> Union[np.ndarray, Tuple[np.ndarray, np.ndarray, np.ndarray]]:
    return planes[0] if len(planes) == 1 else tuple(planes)

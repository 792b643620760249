"""The package's own behaviour on the library: parts and joins, progressive decoding, frame ranges,
arrays read as they are laid out, threads, the GIL, and the PSNR arithmetic."""
import importlib.metadata
import pathlib
import pickle
import re
import threading

import numpy as np
import pytest

import lossy_gray
from lossy_gray._codec import encode_part
from conftest import SOURCE_DIR, assert_same_frames, make_frames, planes_of

CLIP_FRAMES = make_frames(40, 10, 9)
CLIP = lossy_gray.encode(CLIP_FRAMES, 1.5, threads=1)


@pytest.mark.parametrize("ranges", [[(1, 1), (2, 3)], [(3, 0), (1, 2)], [(1, 1), (2, 2), (3, 3)]],
                         ids=["two", "out of order", "three"])
def test_parts_join_into_the_one_shot_clip(ranges):
    whole_input = [lossy_gray.encode(CLIP_FRAMES, 1.5, groups=r, threads=1) for r in ranges]
    assert lossy_gray.join(whole_input) == CLIP
    # A part given only its own frames, placed by blank frames before it and one after, is the same part.
    own_frames = []
    for first, last in ranges:
        stop = 40 if last == 0 else min(last * 16, 40)
        own_frames.append(encode_part(CLIP_FRAMES[(first - 1) * 16:stop], 1.5, groups=(first, last), threads=1,
                                      lead_frames=(first - 1) * 16, trail_frames=1 if stop < 40 else 0))
    assert own_frames == whole_input


def test_a_part_decodes_its_own_frames_numbered_in_the_whole_clip():
    part = lossy_gray.encode(CLIP_FRAMES, 1.5, groups=(2, 2), threads=1)
    everything = lossy_gray.decode(CLIP)
    np.testing.assert_array_equal(lossy_gray.decode(part), everything[16:32])
    np.testing.assert_array_equal(lossy_gray.decode(part, frames=(20, 30)), everything[20:30])
    with pytest.raises(ValueError, match="frames 16 to 31, which this part holds"):
        lossy_gray.decode(part, frames=(0, 5))


# Large enough for version 3 to give its groups several layers (a small group's record has two, which
# give few rates between).
PROGRESSIVE_FRAMES = make_frames(40, 32, 48)


@pytest.mark.parametrize("version", [1, 2, 3])
def test_progressive_decoder_gives_more_frames_as_bytes_arrive(version):
    clip = lossy_gray.encode(PROGRESSIVE_FRAMES, 1.5, threads=1, file_version=version)
    decoder = lossy_gray.ProgressiveDecoder(threads=1)
    assert decoder.frames() is None and decoder.info is None
    seen, rates = [], []
    chunk = len(clip) // 60
    for start in range(0, len(clip), chunk):
        decoder.feed(clip[start:start + chunk])
        frames = decoder.frames()
        seen.append(0 if frames is None else frames.shape[0])
        if frames is not None:
            rates.append(decoder.rate)
    decoder.end()
    assert seen == sorted(seen) and seen[-1] == 40 and seen[0] < 40
    assert set(seen) <= {0, 16, 32, 40}
    assert min(rates) < 1.5 and rates[-1] == pytest.approx(1.5)
    assert_same_frames(decoder.frames(), lossy_gray.decode(clip))
    assert_same_frames(decoder.frames(0.5), lossy_gray.decode(clip, 0.5))


# Large enough for several layers a group in version 3.
COLOUR_FRAMES = make_frames(40, 64, 96, "420")


@pytest.mark.parametrize("version", [1, 2, 3])
def test_info_places_each_groups_record_and_shows_its_layers(version):
    clip = lossy_gray.encode(COLOUR_FRAMES, 1.5, threads=1, file_version=version)
    info = lossy_gray.info(clip)
    assert info.file_version == version
    end = 0
    for g in info.groups:
        assert (g.layers > 1) if version == 3 else g.layers == 0
        assert g.record_offset >= end and g.record_offset + g.record_bytes <= len(clip)
        assert g.bytes_held == g.record_bytes
        assert (g.head_bytes == 0) if version == 1 else 0 < g.head_bytes < g.record_bytes  # version 1: no fields
        assert sum(g.plane_bytes) <= g.record_bytes
        end = g.record_offset + g.record_bytes
    assert lossy_gray.info(clip) == lossy_gray.info(bytes(clip))
    if version == 3:  # the head, then the streams' bytes, nothing else
        assert all(g.record_bytes == g.head_bytes + sum(g.plane_bytes) for g in info.groups)


def test_a_prefix_of_a_layered_record_decodes_every_plane():
    clip = lossy_gray.encode(COLOUR_FRAMES, 1.5, threads=1)
    first = lossy_gray.info(clip).groups[0]
    decoder = lossy_gray.ProgressiveDecoder(threads=1)
    decoder.feed(clip[:first.record_offset + first.head_bytes + sum(first.plane_bytes) // 3])
    assert decoder.info.groups[0].state == "partial"
    frames = decoder.frames()
    assert frames is not None and frames[0].shape[0] == 16
    assert 0 < decoder.rate < 1.5
    # What a read of the whole file at that rate gives, every plane coded (a version 2 record cut there
    # would hold luma alone and not decode).
    assert_same_frames(frames, lossy_gray.decode(clip, decoder.rate, frames=(0, 16)))
    for got, original in zip(frames, COLOUR_FRAMES):
        flat = np.full_like(original[:16], 128)
        assert lossy_gray.psnr(original[:16], got) > lossy_gray.psnr(original[:16], flat) + 1


def test_one_decoder_shared_by_threads_gives_each_the_same_frames():
    decoder = lossy_gray.ProgressiveDecoder(threads=1)
    decoder.feed(CLIP)
    results = []
    threads = [threading.Thread(target=lambda: results.append(decoder.frames(0.8))) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 4
    for frames in results:
        assert_same_frames(frames, lossy_gray.decode(CLIP, 0.8))


def test_progressive_decoder_refuses_bytes_that_are_no_clip():
    decoder = lossy_gray.ProgressiveDecoder()
    with pytest.raises(lossy_gray.Error):
        decoder.feed(b"GIF89a" + bytes(100))
        decoder.end()


@pytest.mark.parametrize("frames, expected", [
    (5, slice(5, 6)), (-1, slice(39, 40)), (slice(10, 20), slice(10, 20)), (range(30, 40), slice(30, 40)),
    ((15, 17), slice(15, 17)), (slice(None, 3), slice(0, 3)),
])
def test_frame_ranges(frames, expected):
    everything = lossy_gray.decode(CLIP, 0.8)
    np.testing.assert_array_equal(lossy_gray.decode(CLIP, 0.8, frames=frames), everything[expected])


@pytest.mark.parametrize("layout", ["reversed rows", "every other column", "fortran order", "byte-swapped", "pickled"])
def test_arrays_in_any_layout_code_as_their_contiguous_copy(layout):
    frames = make_frames(3, 8, 12, bits=12)
    view = {"reversed rows": frames[:, ::-1], "every other column": frames[:, :, ::2],
            "fortran order": np.asfortranarray(frames), "byte-swapped": frames.astype(frames.dtype.newbyteorder()),
            "pickled": pickle.loads(pickle.dumps(frames))}[layout]
    assert lossy_gray.encode(view, 2, bits=12) == lossy_gray.encode(np.ascontiguousarray(view), 2, bits=12)


def test_uint8_frames_at_a_higher_depth_are_widened():
    frames = make_frames(2, 5, 5)
    assert lossy_gray.encode(frames, 2, bits=10) == lossy_gray.encode(frames.astype(np.uint16), 2, bits=10)


def test_thread_counts_give_the_same_bytes_and_frames():
    frames = make_frames(48, 6, 6, "444")
    one = lossy_gray.encode(frames, 1, threads=1)
    assert lossy_gray.encode(frames, 1, threads=3) == one
    assert_same_frames(lossy_gray.decode(one, 0.5, threads=3), lossy_gray.decode(one, 0.5, threads=1))


def test_coding_lets_other_python_threads_run():
    frames = make_frames(64, 32, 32)
    worker = threading.Thread(target=lossy_gray.encode, args=(frames, 8), kwargs={"threads": 1})
    steps = 0
    worker.start()
    while worker.is_alive():
        steps += 1  # holding the GIL for the whole encode would stop this loop
    worker.join()
    assert steps > 1000


def test_info_describes_groups():
    clip = lossy_gray.encode(make_frames(33, 6, 8, "420"), psnr=35, rate=4, best_effort=True)
    info = lossy_gray.info(clip)
    assert (info.width, info.height, info.bits, info.chroma, info.frames) == (8, 6, 8, "420", 33)
    assert [(g.number, g.first_frame, g.frames) for g in info.groups] == [(1, 0, 16), (2, 16, 16), (3, 32, 1)]
    assert all(0 < r <= 4 for r in info.group_rates) and info.complete and info.rate == 4
    assert all(g.state == "whole" and len(g.plane_bytes) == 3 for g in info.groups)
    # A clip's start still describes what has arrived.
    start = lossy_gray.info(clip[:len(clip) // 3])
    assert not start.complete and start.groups[0].number == 1


@pytest.mark.parametrize("kind", ["clip", "group", "frame"])
def test_psnr_target_is_met_by_its_measure(kind):
    frames = make_frames(20, 24, 24, "420")
    target = 16
    clip = lossy_gray.encode(frames, psnr=target, psnr_kind=kind)
    decoded = lossy_gray.decode(clip)
    # A target is met on the PSNR of the mean MSE, over the clip, each group or each frame.
    if kind == "clip":
        got = [lossy_gray.psnr(frames, decoded, summary="of_mean")]
    else:
        spans = [(0, 16), (16, 20)] if kind == "group" else [(t, t + 1) for t in range(20)]
        got = [lossy_gray.psnr(tuple(p[a:b] for p in frames), tuple(p[a:b] for p in decoded), summary="of_mean")
               for a, b in spans]
    assert min(got) >= target
    # Far above the target would mean the bytes were not the fewest.
    assert lossy_gray.psnr(frames, decoded) < target + 3


def test_psnr_target_best_effort_keeps_the_ceiling_clip():
    frames = make_frames(3, 6, 5)
    assert lossy_gray.encode(frames, 0.1, psnr=90, best_effort=True) == lossy_gray.encode(frames, 0.1)


def test_extract_gives_one_group_plane():
    colour = lossy_gray.encode(make_frames(20, 6, 8, "444"), 1)
    streams = [lossy_gray.extract(colour, g, p) for g in (1, 2) for p in (0, 1, 2)]
    assert all(streams) and len(set(streams)) == 6


def psnr_by_numpy(a, b, peak):
    a, b = planes_of(a), planes_of(b)
    result = []
    for t in range(a[0].shape[0]):
        squares = sum(((x[t].astype(float) - y[t]) ** 2).sum() for x, y in zip(a, b))
        mse = squares / sum(x[t].size for x in a)
        result.append(100.0 if mse == 0 else min(100.0, 10 * np.log10(peak * peak / mse)))
    return float(np.mean(result))


@pytest.mark.parametrize("chroma, bits, peak", [("mono", 8, None), ("420", 8, None), ("444", 16, None),
                                                 ("mono", 10, 1023.0)])
def test_psnr_weights_planes_by_samples(chroma, bits, peak):
    original = make_frames(17, 7, 9, chroma, bits)
    decoded = lossy_gray.decode(lossy_gray.encode(original, 0.5, bits=bits), 0.3)
    default_peak = 255.0 if bits == 8 else 65535.0
    assert lossy_gray.psnr(original, decoded, peak) == pytest.approx(
        psnr_by_numpy(original, decoded, peak or default_peak), rel=1e-12)
    assert lossy_gray.psnr(original, original) == 100.0


def test_psnr_of_planes_too_small_to_tell_their_layout():
    one = tuple(np.full((2, 1, 1), v, np.uint8) for v in (10, 20, 30))
    other = tuple(np.full((2, 1, 1), v, np.uint8) for v in (10, 20, 33))
    assert lossy_gray.psnr(one, other) == pytest.approx(10 * np.log10(255 ** 2 / 3.0))


def test_metadata_as_a_dict_as_pairs_and_as_lists_codes_the_same_clip():
    frames = make_frames(4, 6, 5)
    pairs = [("interlacing", "progressive"), ("pixel_aspect", "1:1")]
    clips = {lossy_gray.encode(frames, 1.0, threads=1, metadata=m)
             for m in (dict(pairs), pairs, [list(p) for p in pairs], iter(pairs))}
    assert len(clips) == 1
    assert lossy_gray.info(clips.pop()).metadata == dict(pairs)


def test_version_is_the_c_headers():
    header = (SOURCE_DIR / "include" / "lossy_gray" / "lossy_gray.h").read_text()
    numbers = [re.search(rf"^#define LG_VERSION_{part} ([0-9]+)$", header, re.M).group(1)
               for part in ("MAJOR", "MINOR", "PATCH")]
    assert lossy_gray.__version__ == ".".join(numbers)
    # An installed copy's metadata (pip's, from setup.py) says the same.
    try:
        installed = importlib.metadata.distribution("lossy_gray")
    except importlib.metadata.PackageNotFoundError:
        return
    if pathlib.Path(installed.locate_file("lossy_gray/__init__.py")).resolve() == pathlib.Path(lossy_gray.__file__).resolve():
        assert installed.version == lossy_gray.__version__

"""The package writes the clip file clip3d writes and decodes the samples clip3d decodes (at full size
and reduced), on a table of shapes, frame counts, depths and chroma layouts."""
import pytest

import lossy_gray
from conftest import assert_same_frames, make_frames, read_y4m, write_y4m

# frames, height, width, chroma, bits, clip3d options (the package's keywords follow from them)
CASES = [
    (1, 1, 1, "mono", 8, {"rate": 40}),
    (17, 7, 5, "420", 8, {"rate": 1.5}),
    (17, 7, 5, "420", 8, {"rate": 1.5, "allocation": "uniform"}),
    (16, 9, 12, "mono", 16, {"rate": 3}),
    (40, 4, 6, "444", 8, {"rate": 0.7}),
    (1, 6, 10, "420", 16, {"rate": 2}),
    (20, 11, 13, "mono", 10, {"psnr": 18}),
    (16, 8, 8, "422", 12, {"rate": 1, "smoothing": 3}),
]


def case_id(case):
    frames, height, width, chroma, bits, options = case
    return f"{frames}x{height}x{width}-{chroma}-{bits}bit-" + "-".join(f"{k}{v}" for k, v in options.items())


@pytest.fixture(params=CASES, ids=case_id)
def coded(request, tmp_path, clip3d):
    frames, height, width, chroma, bits, options = request.param
    clip = make_frames(frames, height, width, chroma, bits, seed=frames)
    write_y4m(tmp_path / "in.y4m", clip, chroma, bits)
    words = [f"--{k}={v}" for k, v in options.items()]
    clip3d("encode", tmp_path / "in.y4m", tmp_path / "ref.clip", *words)
    return clip, chroma, bits, options, (tmp_path / "ref.clip").read_bytes(), tmp_path


def test_encode_writes_clip3d_bytes(coded):
    clip, chroma, bits, options, reference, _ = coded
    # The tags of the Y4M header the test writes, as clip3d keeps them: progressive frames and square
    # pixels are what a clip means without them, so only 4:2:0's siting (C420jpeg, or C420pNN, which
    # means the same) is kept.
    tags = {"chroma_siting": "center"} if chroma == "420" else {}
    assert lossy_gray.encode(clip, chroma=chroma, bits=bits, metadata=tags, **options) == reference
    assert lossy_gray.info(reference).metadata == tags


def test_decode_gives_clip3d_samples_at_full_and_lower_rate(coded, clip3d):
    _, _, _, _, reference, tmp_path = coded
    coded_rate = lossy_gray.info(reference).rate
    for rate in (None, coded_rate / 3):
        words = [] if rate is None else [f"--rate={rate!r}"]
        out = tmp_path / f"back{len(words)}.y4m"
        clip3d("decode", tmp_path / "ref.clip", out, *words)
        assert_same_frames(lossy_gray.decode(reference, rate), read_y4m(out))


def test_reduced_decode_gives_clip3d_samples(coded, clip3d):
    _, _, _, _, reference, tmp_path = coded
    for scale, step in ((2, 1), (4, 2), (8, 8)):
        out = tmp_path / f"small{scale}x{step}.y4m"
        clip3d("decode", tmp_path / "ref.clip", out, f"--scale={scale}", f"--frame-step={step}")
        assert_same_frames(lossy_gray.decode(reference, scale=scale, frame_step=step), read_y4m(out))


def test_cut_gives_clip3d_cut(coded, clip3d):
    _, _, _, _, reference, tmp_path = coded
    rate = lossy_gray.info(reference).rate / 2
    clip3d("cut", tmp_path / "ref.clip", tmp_path / "low.clip", f"--rate={rate!r}")
    assert lossy_gray.cut(reference, rate) == (tmp_path / "low.clip").read_bytes()

"""Deep clips with sharp edges, whose reconstructions overshoot the depth inside the codec: decoded
samples at every rate lie within the clip's depth and are the samples clip3d writes; the package's PSNR
is the library's one PSNR of frames."""
import numpy as np
import pytest

import lossy_gray
from conftest import assert_same_frames, planes_of, read_y4m


def edge_frames(frames, side, chroma, bits):
    """Stripes and blocks of 0 and the largest sample, moving from frame to frame."""
    peak = 2 ** bits - 1
    t, y, x = np.meshgrid(np.arange(frames), np.arange(side), np.arange(side), indexing="ij")
    luma = np.where(((x + t) // 3 + y // 5) % 2 == 0, peak, 0).astype(np.uint16)
    code = lossy_gray._frames.chroma_code(chroma)
    ch, cw = lossy_gray._frames.plane_shape(side, side, code, 1)
    t, y, x = np.meshgrid(np.arange(frames), np.arange(ch), np.arange(cw), indexing="ij")
    chroma_plane = np.where(((x // 2) ^ (y + t)) % 3 == 0, peak, 0).astype(np.uint16)
    return luma, chroma_plane, chroma_plane[:, ::-1].copy()


@pytest.mark.parametrize("chroma, bits", [("422", 10), ("420", 12)])
def test_edges_decode_within_the_depth_as_clip3d_writes(tmp_path, clip3d, chroma, bits):
    clip = edge_frames(20, 32, chroma, bits)
    data = lossy_gray.encode(clip, 3, chroma=chroma, bits=bits)
    (tmp_path / "edge.clip").write_bytes(data)
    for rate in (0.05, 0.1, 0.3, 0.5, 0.7, 1, 2, None):
        out = tmp_path / "edge.y4m"
        clip3d("decode", tmp_path / "edge.clip", out, "--force", *([] if rate is None else [f"--rate={rate}"]))
        decoded = lossy_gray.decode(data, rate)
        assert all(int(p.max()) <= 2 ** bits - 1 for p in planes_of(decoded)), rate
        assert_same_frames(decoded, read_y4m(out))


def test_psnr_summaries_are_the_librarys():
    a = np.zeros((3, 4, 5), np.uint8)
    b = a.copy()
    b[1, 0, 0] = 10  # frame 1: squared error 100 over 20 samples; frames 0 and 2 error-free
    b[2, 0, :2] = 1  # frame 2: squared error 2
    frame_db = [100.0, 10 * np.log10(255 ** 2 * 20 / 100), 10 * np.log10(255 ** 2 * 20 / 2)]
    assert lossy_gray.psnr(a, b) == pytest.approx(sum(frame_db) / 3)
    assert lossy_gray.psnr(a, b, summary="worst") == pytest.approx(frame_db[1])
    assert lossy_gray.psnr(a, b, summary="of_mean") == pytest.approx(10 * np.log10(255 ** 2 * 60 / 102))
    assert lossy_gray.psnr(a, a, summary="of_mean") == lossy_gray._codec.ERROR_FREE_PSNR == 100.0
    with pytest.raises(ValueError, match="summary"):
        lossy_gray.psnr(a, b, summary="median")

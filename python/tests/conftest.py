"""Shared helpers of the package's tests: the clip3d program they compare with, Y4M files it reads and
writes, and small frame fixtures."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import lossy_gray

SOURCE_DIR = pathlib.Path(os.environ.get("LG_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])).resolve()


def clip3d_path():
    given = os.environ.get("LG_CLIP3D")
    if given:
        return given
    built = SOURCE_DIR / "build" / "clip3d"
    return str(built) if built.exists() else None


@pytest.fixture(scope="session")
def clip3d():
    path = clip3d_path()
    if path is None:
        pytest.skip("clip3d not found: set LG_CLIP3D (CTest does)")

    def run(*words):
        done = subprocess.run([path, *map(str, words), "--quiet"], capture_output=True, timeout=300)
        assert done.returncode == 0, done.stderr.decode()
        return done

    return run


def colour_space(chroma, bits):
    if chroma == "mono":
        return "mono" if bits == 8 else f"mono{bits}"
    return {"420": "420jpeg", "422": "422", "444": "444"}[chroma] if bits == 8 else f"{chroma}p{bits}"


def make_frames(frames, height, width, chroma="mono", bits=8, seed=0):
    """A smooth moving gradient with noise: mono (T, H, W), or the tuple (Y, U, V)."""
    rng = np.random.default_rng(seed)
    peak = 2 ** bits - 1
    dtype = np.uint8 if bits == 8 else np.uint16

    def plane(h, w, shift):
        t, y, x = np.meshgrid(np.arange(frames), np.arange(h), np.arange(w), indexing="ij")
        smooth = (x * 7 + y * 5 + t * 3 + shift) % 64 / 63.0 * 0.6 + 0.2
        noisy = smooth * peak + rng.normal(0, peak * 0.03, smooth.shape)
        return np.clip(np.rint(noisy), 0, peak).astype(dtype)

    if chroma == "mono":
        return plane(height, width, 0)
    code = lossy_gray._frames.chroma_code(chroma)
    ch, cw = lossy_gray._frames.plane_shape(width, height, code, 1)
    return plane(height, width, 0), plane(ch, cw, 11), plane(ch, cw, 23)


def planes_of(frames):
    return [frames] if isinstance(frames, np.ndarray) else list(frames)


def write_y4m(path, frames, chroma, bits):
    planes = planes_of(frames)
    height, width = planes[0].shape[1:]
    with open(path, "wb") as out:
        out.write(f"YUV4MPEG2 W{width} H{height} F25:1 Ip A1:1 C{colour_space(chroma, bits)}\n".encode())
        for t in range(planes[0].shape[0]):
            out.write(b"FRAME\n")
            for p in planes:
                out.write(p[t].astype("<u2" if bits > 8 else np.uint8).tobytes())


def read_y4m(path):
    """Frames of a Y4M file as the package returns them: an array for mono, a tuple (Y, U, V) otherwise."""
    data = pathlib.Path(path).read_bytes()
    header, _, rest = data.partition(b"\n")
    words = {w[:1]: w[1:] for w in header.decode().split()[1:]}
    width, height = int(words["W"]), int(words["H"])
    cs = words.get("C", "420jpeg")
    if cs.startswith("mono"):
        chroma, bits = "mono", int(cs[4:] or 8)
    elif cs[3:4] == "p" and cs[4:].isdigit():
        chroma, bits = cs[:3], int(cs[4:])
    else:
        chroma, bits = cs[:3], 8
    code = lossy_gray._frames.chroma_code(chroma)
    shapes = [lossy_gray._frames.plane_shape(width, height, code, p) for p in range(1 if code == 0 else 3)]
    dtype = np.dtype("<u2") if bits > 8 else np.dtype(np.uint8)
    frame_bytes = sum(h * w for h, w in shapes) * dtype.itemsize
    planes = [[] for _ in shapes]
    while rest:
        line, _, rest = rest.partition(b"\n")
        assert line.startswith(b"FRAME"), line[:20]
        frame, rest = rest[:frame_bytes], rest[frame_bytes:]
        offset = 0
        for p, (h, w) in enumerate(shapes):
            n = h * w * dtype.itemsize
            samples = np.frombuffer(frame[offset:offset + n], dtype).reshape(h, w)
            planes[p].append(samples.astype(dtype.newbyteorder("=")))
            offset += n
    arrays = [np.stack(p) for p in planes]
    return arrays[0] if len(arrays) == 1 else tuple(arrays)


def assert_same_frames(got, expected):
    got, expected = planes_of(got), planes_of(expected)
    assert len(got) == len(expected)
    for g, e in zip(got, expected):
        assert g.shape == e.shape and g.dtype == e.dtype
        np.testing.assert_array_equal(g, e)

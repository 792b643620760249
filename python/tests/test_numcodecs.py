"""The numcodecs codec: zarr arrays (and Dask arrays stored through them) whose chunks are clips, each the
clip lossy_gray.encode makes of the chunk; reading at a lower rate; the configuration, its version, and the
codec found through numcodecs' entry points."""
import importlib.metadata
import itertools
import json
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import lossy_gray

zarr = pytest.importorskip("zarr")
numcodecs = pytest.importorskip("numcodecs")
from lossy_gray.numcodecs import CONFIG_VERSION, LossyGray, open_array, quick_look  # noqa: E402  (needs numcodecs)


def _waves(height, width):
    """Smooth moving waves with a little noise, 20 frames: a PSNR target of the high 30s is within reach."""
    t, y, x = np.meshgrid(np.arange(20), np.arange(height), np.arange(width), indexing="ij")
    return np.clip(np.rint(128 + 60 * np.sin(x / 5 + t / 4) * np.cos(y / 7)
                           + np.random.default_rng(1).normal(0, 1, t.shape)), 0, 255).astype(np.uint8)


FRAMES = _waves(24, 20)
# Larger frames for the reads at a lower rate: a version 3 group of a few kB has its planes in few
# layers (two at least), which give few rates between.
LARGER_FRAMES = _waves(64, 80)


def stored(data, codec, chunks, order="C"):
    z = zarr.array(data, chunks=chunks, compressor=codec, order=order, store=zarr.MemoryStore())
    return z, z[...]


# data, codec, chunks, order
CASES = [
    ("uint8, chunks of 16 frames", FRAMES, LossyGray(rate=1.0), (16, 24, 20), "C"),
    ("uint8, chunks cut at the edges", FRAMES, LossyGray(rate=1.0), (16, 10, 20), "C"),
    ("uint16 at 10 bits", (FRAMES.astype(np.uint16) * 4), LossyGray(rate=2.0, bits=10), (8, 24, 10), "C"),
    ("2-D chunks", FRAMES[0], LossyGray(rate=1.5), (12, 10), "C"),
    ("4-D chunks, the leading dimension folded into frames", FRAMES.reshape(2, 10, 24, 20), LossyGray(rate=1.0),
     (2, 5, 24, 20), "C"),
]


@pytest.mark.parametrize("data, codec, chunks, order", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_each_chunk_is_the_clip_encode_makes_and_reads_back_as_decode_gives(data, codec, chunks, order):
    z, back = stored(data, codec, chunks, order)
    assert back.shape == data.shape and back.dtype == data.dtype
    for index in itertools.product(*(range(-(-n // c)) for n, c in zip(data.shape, chunks))):
        place = tuple(slice(i * c, (i + 1) * c) for i, c in zip(index, chunks))
        # zarr fills an edge chunk out to the whole chunk with zeros.
        chunk = np.zeros(chunks, data.dtype)
        chunk[tuple(slice(0, n) for n in data[place].shape)] = data[place]
        clip = lossy_gray.encode(chunk.reshape((-1,) + chunks[-2:]), codec.rate, bits=codec.bits, threads=1)
        assert bytes(z.store[".".join(map(str, index))]) == clip, index
        decoded = lossy_gray.decode(clip).reshape(chunks)
        np.testing.assert_array_equal(back[place], decoded[tuple(slice(0, n) for n in data[place].shape)])


def test_a_psnr_target_is_met_with_fewer_bytes_than_a_high_rate():
    by_rate, _ = stored(FRAMES, LossyGray(rate=6.0), (20, 24, 20))
    by_target, back = stored(FRAMES, LossyGray(psnr=36), (20, 24, 20))
    assert lossy_gray.psnr(FRAMES, back) >= 36
    assert by_target.nbytes_stored < by_rate.nbytes_stored


def test_read_rate_gives_a_quicker_coarser_look_and_never_fails_above_the_coded_rate():
    z, full = stored(LARGER_FRAMES, LossyGray(rate=2.0), (20, 64, 80))
    clip = bytes(z.store["0.0.0"])
    quick = LossyGray(rate=2.0, read_rate=0.25).decode(clip)
    np.testing.assert_array_equal(quick, lossy_gray.decode(clip, 0.25))
    assert lossy_gray.psnr(LARGER_FRAMES, quick) < lossy_gray.psnr(LARGER_FRAMES, full)
    np.testing.assert_array_equal(LossyGray(rate=2.0, read_rate=8).decode(clip), full)


def test_a_quick_look_at_a_stored_array_decodes_each_chunk_at_the_read_rate():
    group = zarr.group(zarr.MemoryStore())
    z = group.array("clip", LARGER_FRAMES, chunks=(10, 64, 80), compressor=LossyGray(rate=2.0))
    look = quick_look(z, 0.25)
    np.testing.assert_array_equal(look[10:], lossy_gray.decode(bytes(z.store["clip/1.0.0"]), 0.25))
    assert lossy_gray.psnr(LARGER_FRAMES, look[...]) < lossy_gray.psnr(LARGER_FRAMES, z[...])
    assert z.compressor.read_rate is None  # the array itself is as it was
    with pytest.raises(ValueError, match="not the lossy_gray codec"):
        quick_look(zarr.array(FRAMES), 0.25)


def test_dask_arrays_store_and_load_through_the_codec():
    da = pytest.importorskip("dask.array")
    store = zarr.MemoryStore()
    da.from_array(FRAMES, chunks=(10, 12, 20)).to_zarr(store, compressor=LossyGray(rate=1.0))
    loaded = da.from_zarr(store)
    assert loaded.chunks == ((10, 10), (12, 12), (20,))
    expected = lossy_gray.decode(lossy_gray.encode(FRAMES[10:, 12:], 1.0, threads=1))
    np.testing.assert_array_equal(loaded[10:, 12:].compute(scheduler="threads"), expected)


# A 12-bit volume: the waves above with four more bits of detail.
VOLUME = FRAMES.astype(np.uint16) * 16 + np.random.default_rng(2).integers(0, 16, FRAMES.shape, np.uint16)
VOLUME_CHUNKS = (10, 12, 20)  # the volume cut evenly: no chunk is padded out


def written_through_dask(data, codec, chunks=VOLUME_CHUNKS):
    da = pytest.importorskip("dask.array")
    store = zarr.MemoryStore()
    da.from_array(data, chunks=chunks).to_zarr(store, compressor=codec)
    return store, da.from_zarr(store).compute(scheduler="threads")


def chunk_keys(store):
    return sorted(k for k in store if not k.rpartition("/")[2].startswith("."))


def psnr_of_mean_error(a, b, bits):
    """PSNR of the mean squared error over the whole array, as the codec's target measures it per chunk."""
    mse = np.mean((a.astype(np.float64) - b) ** 2)
    return 10 * np.log10((2 ** bits - 1) ** 2 / mse)


@pytest.mark.parametrize("rate", [0.25, 1.0, 3.0])
def test_an_array_written_and_read_through_dask_is_coded_at_the_rate_asked(rate):
    store, back = written_through_dask(VOLUME, LossyGray(rate=rate, bits=12))
    for key in chunk_keys(store):
        # The rate counts the coded samples' bytes; the clip's headers come on top.
        coded = sum(sum(g.plane_bytes) for g in lossy_gray.info(bytes(store[key])).groups)
        assert rate * np.prod(VOLUME_CHUNKS) / 8 - 8 <= coded <= rate * np.prod(VOLUME_CHUNKS) / 8, key
    assert psnr_of_mean_error(VOLUME, back, 12) > 20


@pytest.mark.parametrize("target", [30.0, 36.0, 42.0])
def test_an_array_written_and_read_through_dask_reaches_the_psnr_asked(target):
    store, back = written_through_dask(VOLUME, LossyGray(psnr=target, bits=12))
    assert psnr_of_mean_error(VOLUME, back, 12) >= target
    by_rate, _ = written_through_dask(VOLUME, LossyGray(rate=8, bits=12))
    assert sum(len(store[k]) for k in chunk_keys(store)) < sum(len(by_rate[k]) for k in chunk_keys(by_rate))


def test_reading_through_dask_at_a_lower_read_rate_equals_the_package_decode_at_that_rate():
    da = pytest.importorskip("dask.array")
    store, _ = written_through_dask(VOLUME, LossyGray(rate=2.0, bits=12))
    look = da.from_zarr(open_array(store, read_rate=0.3)).compute(scheduler="threads")
    for index in itertools.product(range(2), range(2), range(1)):
        place = tuple(slice(i * c, (i + 1) * c) for i, c in zip(index, VOLUME_CHUNKS))
        clip = bytes(store[".".join(map(str, index))])
        np.testing.assert_array_equal(look[place], lossy_gray.decode(clip, 0.3))


def cut_short(clip):
    return clip[:len(clip) * 2 // 3]


def flipped_at(place):
    def damage(clip):
        damaged = bytearray(clip)
        damaged[place(len(clip))] ^= 0x5A
        return bytes(damaged)
    return damage


# damage, words of the library's message
DAMAGES = [
    ("cut short", cut_short, "cut short"),
    ("header damaged", flipped_at(lambda n: 10), "header damaged"),
    ("coded samples damaged", flipped_at(lambda n: n - 20), "damaged"),
    ("empty", lambda clip: b"", ""),
]


@pytest.mark.parametrize("damage, words", [d[1:] for d in DAMAGES], ids=[d[0] for d in DAMAGES])
@pytest.mark.parametrize("separator", [".", "/"])
def test_a_damaged_chunk_raises_an_error_naming_the_chunk(damage, words, separator):
    da = pytest.importorskip("dask.array")
    group = zarr.group(zarr.MemoryStore())
    group.array("volume", VOLUME, chunks=VOLUME_CHUNKS, compressor=LossyGray(rate=1.0, bits=12),
                dimension_separator=separator)
    key = f"volume/1{separator}0{separator}0"
    group.store[key] = damage(bytes(group.store[key]))
    opened = open_array(group.store, path="volume")
    np.testing.assert_array_equal(opened[:10], group["volume"][:10])  # the sound chunks read as ever
    for read in (lambda: opened[...], lambda: da.from_zarr(opened).compute(scheduler="threads"),
                 lambda: quick_look(opened, 0.5)[10:]):
        with pytest.raises(lossy_gray.Error) as caught:
            read()
        assert f"zarr chunk (1, 0, 0) (key '{key}')" in str(caught.value) and words in str(caught.value)
    # Opened by plain zarr, the codec alone cannot tell which chunk it was given, and says how to learn it.
    with pytest.raises(lossy_gray.Error, match="lossy_gray chunk of .* bytes .*open_array"):
        group["volume"][...]


def test_an_array_opened_to_name_its_chunks_is_written_through_and_its_quick_look_is_not():
    store = zarr.MemoryStore()
    zarr.array(np.zeros_like(FRAMES), chunks=(10, 24, 20), compressor=LossyGray(rate=4.0), store=store)
    opened = open_array(store, mode="r+")
    opened[...] = FRAMES
    plain = zarr.open_array(store, mode="r")
    np.testing.assert_array_equal(plain[...], opened[...])
    assert lossy_gray.psnr(FRAMES, plain[...]) > 40
    with pytest.raises((PermissionError, zarr.errors.ReadOnlyError)):
        quick_look(opened, 0.5)[...] = FRAMES


def test_an_array_written_by_a_newer_configuration_is_refused_when_opened():
    store = zarr.MemoryStore()
    zarr.array(FRAMES, chunks=(10, 24, 20), compressor=LossyGray(rate=1.0), store=store)
    meta = json.loads(bytes(store[".zarray"]))
    meta["compressor"]["version"] = CONFIG_VERSION + 1
    store[".zarray"] = json.dumps(meta).encode()
    for opening in (zarr.open_array, open_array):
        with pytest.raises(ValueError, match=f"version {CONFIG_VERSION + 1} is newer than this package reads"):
            opening(store, mode="r")


def test_configuration_round_trips_through_json_and_numcodecs():
    codec = LossyGray(psnr=38, rate=3, bits=12, read_rate=0.5)
    config = json.loads(json.dumps(codec.get_config()))
    assert config == {"id": "lossy_gray", "version": CONFIG_VERSION, "rate": 3.0, "psnr": 38.0, "bits": 12,
                      "read_rate": 0.5}
    assert numcodecs.get_codec(config) == codec


# configuration, exception, words of its message
CONFIG_FAULTS = [
    ({"version": CONFIG_VERSION + 1, "rate": 1}, ValueError,
     f"configuration version {CONFIG_VERSION + 1} is newer than this package reads (up to {CONFIG_VERSION})"),
    ({"version": 0, "rate": 1}, ValueError, "version 0 is below 1"),
    ({}, ValueError, "a rate (bits per sample) or a psnr target"),
    ({"rate": 0}, ValueError, "rate 0"),
    ({"rate": 1, "bits": 17}, ValueError, "bits 17"),
    ({"rate": 1, "bits": 9.5}, TypeError, "bits"),
    ({"rate": 1, "read_rate": -1}, ValueError, "read_rate -1"),
]


@pytest.mark.parametrize("config, error, words", CONFIG_FAULTS, ids=[str(c[0]) for c in CONFIG_FAULTS])
def test_a_configuration_it_cannot_take_is_refused_by_name(config, error, words):
    with pytest.raises(error, match=None) as caught:
        numcodecs.get_codec(dict(config, id="lossy_gray"))
    assert words in str(caught.value)


# chunk, exception, words of its message
CHUNK_FAULTS = [
    (np.zeros((2, 4, 4), np.int16), TypeError, "uint8 or uint16 chunks, not int16"),
    (np.zeros(16, np.uint8), ValueError, "not (16,)"),
    (np.zeros((2, 4, 4), np.uint8, order="F"), ValueError, "order='C'"),
]


@pytest.mark.parametrize("chunk, error, words", CHUNK_FAULTS, ids=[c[2] for c in CHUNK_FAULTS])
def test_a_chunk_it_cannot_code_is_refused_by_name(chunk, error, words):
    with pytest.raises(error) as caught:
        LossyGray(rate=1).encode(chunk)
    assert words in str(caught.value)


def test_more_bits_than_uint8_holds_are_refused_for_uint8_chunks():
    with pytest.raises(ValueError, match="bits 10 takes uint16 chunks; this chunk is uint8"):
        LossyGray(rate=1, bits=10).encode(FRAMES)


def test_numcodecs_finds_the_codec_through_its_entry_point():
    try:
        points = importlib.metadata.entry_points(group="numcodecs.codecs")
    except TypeError:  # Python before 3.10
        points = importlib.metadata.entry_points().get("numcodecs.codecs", [])
    if not any(p.name == "lossy_gray" for p in points):
        pytest.skip("lossy_gray is not installed (the build tree has no entry points)")
    # A fresh interpreter that never imported the package: only the entry point can bring the codec.
    script = ("import numcodecs, sys; c = numcodecs.get_codec({'id': 'lossy_gray', 'rate': 1}); "
              "print(type(c).__module__, 'lossy_gray' in sys.modules)")
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["lossy_gray.numcodecs", "True"]


def test_the_zarr_volume_example_stores_a_real_volume_at_its_psnr_and_reads_a_coarser_quick_look(tmp_path):
    pytest.importorskip("nibabel")  # its tests' fMRI run is the volume
    pytest.importorskip("dask.array")
    from conftest import SOURCE_DIR

    # The script finds the package this test imports, wherever that came from.
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(lossy_gray.__file__)))
    path = os.pathsep.join(filter(None, [package_root, os.environ.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "zarr_volume.py"), str(tmp_path)],
                          capture_output=True, text=True, timeout=300, env=dict(os.environ, PYTHONPATH=path))
    assert done.returncode == 0, done.stderr
    stored = int(re.search(r"stored (\d+) bytes", done.stdout).group(1))
    assert stored == sum(f.stat().st_size for f in (tmp_path / "fmri.zarr").iterdir())
    full, quick = (float(p) for p in re.findall(r"PSNR ([0-9.]+) dB", done.stdout))
    assert full >= 45 > quick > 30

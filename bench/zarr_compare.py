#!/usr/bin/python3
"""Zarr chunk codecs on 16-bit volumes: the lossy_gray codec against ZFP (fixed rate, and fixed accuracy with
its tolerance searched to the same bytes) and lossless Blosc. Prints a Markdown table per volume: bytes
of the chunks, PSNR over the whole volume, and single-thread processor milliseconds per raw megabyte (1e6
bytes of uint16 samples) to encode and to decode, the best of a few runs.

    nice -n 19 /usr/bin/python3 bench/zarr_compare.py [--build BUILD] [--repeats N]

The volumes: the fMRI run nibabel's tests ship (python3-nibabel; 2 x 24 x 96 x 128 samples of 11 bits),
and the project's 16-bit corpus clip (make_sequence's 12-bit frames, 32 x 288 x 352). lossy_gray is found
installed or in BUILD/python (PYTHONPATH), make_sequence in BUILD. PSNR's peak is 4095 (12-bit samples)
for both; ZFP codes the samples as float32 (its fixed-accuracy mode takes floating point) and its output
is rounded back to the samples' range, as a reader of 16-bit data would. Last, Dask writes and reads
the last volume through zarr with one thread and with two.
"""
import argparse
import math
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np
from numcodecs.compat import ensure_ndarray

ROOT = pathlib.Path(__file__).resolve().parents[1]
BITS = 12
PEAK = 2 ** BITS - 1
RATES = (0.25, 0.5, 1.0, 2.0, 4.0)


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="build tree with make_sequence and python/")
    parser.add_argument("--repeats", type=int, default=3, help="timed runs of each codec (the best counts)")
    return parser.parse_args()


def fmri_volume():
    """The zarr example's fMRI run, in chunks of one whole volume each."""
    sys.path.insert(0, str(ROOT / "examples"))
    try:
        from zarr_volume import fmri_run
    except ImportError:  # no nibabel
        return None
    volume = fmri_run()
    assert volume.max() <= PEAK, volume.max()
    return "fMRI run (nibabel's example4d.nii.gz)", volume, (1,) + volume.shape[1:]


def corpus_clip(build):
    """make_sequence's 16-bit frames (values up to 4095), read from its raster files."""
    tool = pathlib.Path(build) / "make_sequence"
    if not tool.exists():
        return None
    frames, height, width = 32, 288, 352
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([str(tool), f"{folder}/seq", str(width), str(height), "2", "1", str(frames)],
                       check=True, capture_output=True)
        volume = np.stack([read_raster16(f"{folder}/seq{n:03d}") for n in range(1, frames + 1)])
    return "corpus clip (make_sequence, 16-bit)", volume, (16, height // 2, width // 2)


def read_raster16(path):
    data = pathlib.Path(path).read_bytes()
    magic, width, height, depth, _, kind, _, map_length = np.frombuffer(data[:32], ">u4")
    assert magic == 0x59A66A95 and depth == 16 and kind == 1, path
    body = 32 + int(map_length)
    return np.frombuffer(data[body:body + 2 * width * height], ">u2").reshape(height, width).astype(np.uint16)


def psnr(reference, decoded):
    mse = np.mean((reference.astype(np.float64) - decoded.astype(np.float64)) ** 2)
    return math.inf if mse == 0 else 10 * math.log10(PEAK ** 2 / mse)


def chunks_of(volume, shape):
    starts = [range(0, n, c) for n, c in zip(volume.shape, shape)]
    for corner in np.ndindex(*[len(s) for s in starts]):
        place = tuple(slice(s[i], s[i] + c) for s, i, c in zip(starts, corner, shape))
        yield place, np.ascontiguousarray(volume[place])


class Entry:
    """One codec on one volume: its encode and decode of every chunk, timed; a prepare step (ZFP's float
    conversion) and a finish step (rounding back) stay outside the timing."""

    def __init__(self, name, codec, prepare=lambda c: c, finish=lambda d: d):
        self.name, self.codec, self.prepare, self.finish = name, codec, prepare, finish

    def run(self, volume, chunk_shape, repeats):
        pieces = [(place, self.prepare(chunk)) for place, chunk in chunks_of(volume, chunk_shape)]
        encode_s, coded = best_time(repeats, lambda: [self.codec.encode(chunk) for _, chunk in pieces])
        decode_s, decoded = best_time(repeats, lambda: [self.codec.decode(c) for c in coded])
        back = np.empty_like(volume)
        for (place, chunk), d in zip(pieces, decoded):
            back[place] = self.finish(ensure_ndarray(d).view(chunk.dtype)).reshape(volume[place].shape)
        return sum(len(c) for c in coded), psnr(volume, back), encode_s, decode_s


def best_time(repeats, work):
    """Processor seconds, which other work on the machine does not stretch as it does wall time (every
    codec here runs on the calling thread)."""
    best, result = math.inf, None
    for _ in range(repeats):
        start = time.process_time()
        result = work()
        best = min(best, time.process_time() - start)
    return best, result


def as_float(chunk):
    # Three dimensions: ZFP pads each dimension to blocks of 4, so a leading dimension of 1 would cost 4x.
    return chunk.reshape((-1,) + chunk.shape[-2:]).astype(np.float32)


def as_samples(decoded):
    return np.clip(np.rint(decoded), 0, 65535).astype(np.uint16)


def zfp_accuracy_at(volume, chunk_shape, budget):
    """The fixed-accuracy ZFP codec whose tolerance gives the most bytes within ``budget`` (ZFP takes the
    tolerance down to a power of two, so the sizes it reaches are few), its tolerance, and whether it stays
    within the budget (a tolerance beyond the samples' range still costs ZFP some bytes)."""
    from numcodecs.zfpy import ZFPY
    import zfpy

    def size(tolerance):
        codec = ZFPY(mode=zfpy.mode_fixed_accuracy, tolerance=tolerance)
        return sum(len(codec.encode(as_float(c))) for _, c in chunks_of(volume, chunk_shape)), codec

    low, high = 1e-3, 4.0 * PEAK  # log-bisection: bytes fall as the tolerance grows
    for _ in range(24):
        middle = math.sqrt(low * high)
        if size(middle)[0] > budget:
            low = middle
        else:
            high = middle
    tolerance = 2.0 ** math.floor(math.log2(high))  # the one ZFP works to
    reached, codec = size(tolerance)
    return codec, tolerance, reached <= budget


def entries(volume, chunk_shape, lossy_sizes):
    from numcodecs import Blosc
    from numcodecs.zfpy import ZFPY
    import zfpy

    from lossy_gray.numcodecs import LossyGray

    listed = [Entry(f"lossy_gray rate {r:g}", LossyGray(rate=r, bits=BITS)) for r in RATES]
    listed.append(Entry("lossy_gray PSNR 45 dB", LossyGray(psnr=45, bits=BITS)))
    listed += [Entry(f"ZFP fixed rate {r:g}", ZFPY(mode=zfpy.mode_fixed_rate, rate=r), as_float, as_samples)
               for r in RATES]
    found = {}  # tolerance: its codec, the rates whose bytes it stays within, whether some it does not
    for r in RATES:
        codec, tolerance, within = zfp_accuracy_at(volume, chunk_shape, lossy_sizes[r])
        entry = found.setdefault(tolerance, [codec, [], False])
        if within:
            entry[1].append(r)
        else:
            entry[2] = True
    for tolerance, (codec, rates, fewest) in found.items():
        notes = (["its fewest bytes"] if fewest else []) + ([f"within rate {min(rates):g}'s bytes"] if rates else [])
        listed.append(Entry(f"ZFP fixed accuracy {tolerance:g} ({'; '.join(notes)})", codec, as_float, as_samples))
    for cname, shuffle, shuffled in (("lz4", Blosc.SHUFFLE, "shuffle"), ("zstd", Blosc.BITSHUFFLE, "bit shuffle")):
        listed.append(Entry(f"Blosc {cname}, {shuffled}", Blosc(cname=cname, clevel=5, shuffle=shuffle)))
    return listed


def report(title, volume, chunk_shape, repeats):
    megabytes = volume.nbytes / 1e6
    print(f"\n### {title}: {' x '.join(map(str, volume.shape))} uint16, chunks "
          f"{' x '.join(map(str, chunk_shape))}, {megabytes:.2f} MB raw\n")
    print("| codec | bytes | bits/sample | PSNR dB | encode ms/MB | decode ms/MB |")
    print("| --- | ---: | ---: | ---: | ---: | ---: |")
    from lossy_gray.numcodecs import LossyGray

    lossy_sizes = {}
    for r in RATES:  # the sizes the fixed-accuracy ZFP is matched to
        codec = LossyGray(rate=r, bits=BITS)
        lossy_sizes[r] = sum(len(codec.encode(c)) for _, c in chunks_of(volume, chunk_shape))
    for entry in entries(volume, chunk_shape, lossy_sizes):
        size, quality, encode_s, decode_s = entry.run(volume, chunk_shape, repeats)
        shown = "lossless" if quality == math.inf else f"{quality:.2f}"
        print(f"| {entry.name} | {size} | {8 * size / volume.size:.3f} | "
              f"{shown} | {1e3 * encode_s / megabytes:.1f} | {1e3 * decode_s / megabytes:.1f} |", flush=True)


def dask_threads(title, volume, chunk_shape):
    """Dask writing and reading the volume through zarr with one thread and with two: wall seconds, and
    processor over wall time, which shows whether two cores were free for it (near 2) or not."""
    import dask
    import dask.array as da
    import zarr

    from lossy_gray.numcodecs import LossyGray

    print(f"\nDask through zarr, {title}, lossy_gray rate 1 (the GIL is released while coding):\n")
    print("| threads | write s | read s | processor / wall |")
    print("| ---: | ---: | ---: | ---: |")
    source = da.from_array(volume, chunks=chunk_shape)
    for threads in (1, 2):
        with dask.config.set(scheduler="threads", num_workers=threads):
            store = zarr.MemoryStore()
            wall, processor = time.perf_counter(), time.process_time()
            source.to_zarr(store, compressor=LossyGray(rate=1.0, bits=BITS))
            written = time.perf_counter()
            da.from_zarr(store).compute()
            done = time.perf_counter()
            ratio = (time.process_time() - processor) / (done - wall)
        print(f"| {threads} | {written - wall:.3f} | {done - written:.3f} | {ratio:.2f} |", flush=True)


def main():
    args = parse_args()
    python_dir = pathlib.Path(args.build) / "python"
    if python_dir.is_dir():
        sys.path.insert(0, str(python_dir))
    from numcodecs import blosc
    blosc.set_nthreads(1)  # every codec on one thread
    print(f"zarr chunk codecs, {args.repeats} runs each, the best counted; one thread, processor seconds; "
          f"PSNR peak {PEAK}")
    last = None
    for volume in (fmri_volume(), corpus_clip(args.build)):
        if volume is None:
            print("\n(skipped a volume: python3-nibabel or BUILD/make_sequence is missing)")
            continue
        report(*volume, args.repeats)
        last = volume
    if last is not None:
        dask_threads(*last)
    return 0


if __name__ == "__main__":
    sys.exit(main())

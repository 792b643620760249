"""Real footage through FFmpeg into numpy, encoded once, decoded at four rates with the PSNR of each, and
an RD curve saved as rd.png. Usage: python3 clip_roundtrip.py [MOVIE] (default movie.mp4)."""
import subprocess
import sys

import numpy as np

import lossy_gray


def read_footage(movie, width, height, frames):
    """Up to `frames` frames of `movie` scaled to width x height, as 8-bit 4:2:0 planes (Y, U, V), each
    a (T, H, W) array. FFmpeg pipes raw frames: Y, then U and V at half size."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-frames:v", str(frames), "-vf",
                          f"scale={width}:{height}", "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"],
                         capture_output=True, check=True).stdout
    luma, chroma = width * height, (width // 2) * (height // 2)
    count = len(raw) // (luma + 2 * chroma)
    video = np.frombuffer(raw, np.uint8, count * (luma + 2 * chroma)).reshape(count, -1)
    y = video[:, :luma].reshape(count, height, width)  # views into the piped bytes: no copy
    u = video[:, luma:luma + chroma].reshape(count, height // 2, width // 2)
    v = video[:, luma + chroma:].reshape(count, height // 2, width // 2)
    return y, u, v


def main(movie="movie.mp4"):
    planes = read_footage(movie, 176, 144, 32)
    clip = lossy_gray.encode(planes, 2.0)  # once, at the highest rate wanted
    rates, psnrs = [0.25, 0.5, 1.0, 2.0], []
    for rate in rates:
        back = lossy_gray.decode(clip, rate)  # a tuple (Y, U, V) of the input's shapes
        psnrs.append(lossy_gray.psnr(planes, back))
        print(f"rate {rate:5.3f}: {len(lossy_gray.cut(clip, rate)):7d} bytes, PSNR {psnrs[-1]:6.2f} dB")

    import matplotlib  # here, not above: dask_encode.py takes read_footage without the plot's needs
    matplotlib.use("Agg")  # a PNG file, no window
    import matplotlib.pyplot as plt
    plt.plot(rates, psnrs, "o-")
    plt.xscale("log", base=2)
    plt.xlabel("bits per luma pixel")
    plt.ylabel("PSNR (dB), all planes")
    plt.title(f"{movie}, {len(planes[0])} frames 176x144")
    plt.grid(True)
    plt.savefig("rd.png", dpi=100)


if __name__ == "__main__":
    main(*sys.argv[1:2])

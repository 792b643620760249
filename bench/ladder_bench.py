"""Streaming one clip over a bandwidth trace three ways, by a simulated player:

- an x264 ladder: five rungs, each coded in 2-second segments (a closed GOP each), the player choosing
  each segment's rung from the throughput it measured;
- a ladder of our own: five encodes at the same five rates, in segments of 3 groups (48 frames, 1.92 s),
  chosen by the same rule;
- one layered file (version 3) at the top rate: each group (16 frames) fetched at the rung the same rule
  chooses, and, while the buffer is full, raised with the range that continues it (never a byte twice).

Each is played over the traces in bench/traces (steps, a slow ramp, bursts). Reported per trace and way:
stall time after the start, start-up delay, mean PSNR of the played frames (each frame's all-plane PSNR,
as lossy_gray.psnr takes it), bytes downloaded, bytes downloaded and never played (an upgrade that came
after its group was played), and bytes stored at the origin. The rungs' bitrates are those of our five
rates; x264 codes them at those bitrates (preset medium). One command:

    PYTHONPATH=build/python python3 bench/ladder_bench.py [--footage footage/cityCC0.mpg]

It prints a Markdown table. Encoding is the slow part (a few minutes at low priority).
"""
from __future__ import annotations

import argparse
import math
import os
import pathlib
import subprocess
import tempfile
from dataclasses import dataclass, field
from typing import List

import numpy as np

import lossy_gray
from lossy_gray import _core

ROOT = pathlib.Path(__file__).resolve().parents[1]
RATES = [0.05, 0.1, 0.2, 0.4, 0.8]  # bits per luma pixel: the five rungs
WIDTH, HEIGHT, FPS = 352, 198, 25
SEGMENT_FRAMES = 50  # x264's 2-second segments
OUR_SEGMENT_GROUPS = 3  # our ladder's segments: 3 groups of 16 frames
RTT = 0.02  # seconds each request waits before its first byte
SAFETY = 0.8  # a rung is taken when its bytes per second fit in this share of the measured throughput
MAX_BUFFER = 10.0  # seconds of video a player holds before it stops fetching new media
UPGRADE_MARGIN = 1.0  # an upgrade must be due to arrive this long before its group plays


# ---- the source and the three ways of coding it ----

def source_frames(footage: pathlib.Path) -> np.ndarray:
    """The footage twice over (forward, then again), scaled, as (frames, bytes of a 4:2:0 frame) uint8."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-stream_loop", "1", "-i", str(footage), "-vf",
                          f"scale={WIDTH}:{HEIGHT}", "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"],
                         capture_output=True, check=True).stdout
    return np.frombuffer(raw, np.uint8).reshape(-1, WIDTH * HEIGHT * 3 // 2)


def planes(frames: np.ndarray):
    n, luma = len(frames), WIDTH * HEIGHT
    return (frames[:, :luma].reshape(n, HEIGHT, WIDTH),
            frames[:, luma:luma * 5 // 4].reshape(n, HEIGHT // 2, WIDTH // 2),
            frames[:, luma * 5 // 4:].reshape(n, HEIGHT // 2, WIDTH // 2))


def frame_psnr(a: np.ndarray, b: np.ndarray) -> np.ndarray:
    """Each frame's PSNR over all its samples (an error-free frame counts as 100 dB)."""
    mse = ((a.astype(np.int32) - b.astype(np.int32)) ** 2).mean(axis=1)
    with np.errstate(divide="ignore"):
        return np.where(mse == 0, 100.0, 10 * np.log10(255.0 ** 2 / np.maximum(mse, 1e-12)))


def flat(decoded) -> np.ndarray:
    y, u, v = decoded
    n = len(y)
    return np.concatenate([y.reshape(n, -1), u.reshape(n, -1), v.reshape(n, -1)], axis=1)


@dataclass
class Unit:
    """What a player fetches as one piece: its frames, and per rung its bytes and its frames' PSNRs."""
    first: int
    frames: int
    bytes: List[int] = field(default_factory=list)
    psnr: List[np.ndarray] = field(default_factory=list)

    @property
    def seconds(self) -> float:
        return self.frames / FPS


def x264_ladder(frames: np.ndarray, work: pathlib.Path, kbps: List[float]):
    units = [Unit(s, min(SEGMENT_FRAMES, len(frames) - s)) for s in range(0, len(frames), SEGMENT_FRAMES)]
    for rate_kbps in kbps:
        for u in units:
            segment = work / f"x264_{rate_kbps:.0f}_{u.first}.mp4"
            subprocess.run(["nice", "-n", "19", "ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p",
                            "-s", f"{WIDTH}x{HEIGHT}", "-r", str(FPS), "-i", "-", "-c:v", "libx264", "-preset", "medium",
                            "-b:v", f"{rate_kbps:.0f}k", "-maxrate", f"{1.5 * rate_kbps:.0f}k", "-bufsize",
                            f"{2 * rate_kbps:.0f}k", "-g", str(SEGMENT_FRAMES), "-threads", "2", str(segment)],
                           input=frames[u.first:u.first + u.frames].tobytes(), check=True)
            back = subprocess.run(["ffmpeg", "-v", "error", "-i", str(segment), "-f", "rawvideo", "-pix_fmt", "yuv420p",
                                   "-"], capture_output=True, check=True).stdout
            decoded = np.frombuffer(back, np.uint8).reshape(-1, frames.shape[1])
            u.bytes.append(segment.stat().st_size)
            u.psnr.append(frame_psnr(frames[u.first:u.first + u.frames], decoded))
    return units, sum(u.bytes[r] for u in units for r in range(len(kbps)))


def group_units(clip: bytes, groups_per_unit: int):
    """Units of `groups_per_unit` groups of a clip (their bytes and PSNRs filled in by the caller)."""
    decoder = _core.Decoder()
    decoder.feed(clip)
    decoder.feed_end()
    groups = decoder.info()["groups"]
    units = []
    for g in range(0, groups, groups_per_unit):
        last = min(groups, g + groups_per_unit) - 1
        first_frame = decoder.group_info(g)["first_frame"]
        end = decoder.group_info(last)["first_frame"] + decoder.group_info(last)["frames"]
        units.append(Unit(first_frame, end - first_frame))
    return units, groups


def our_ladder(frames: np.ndarray):
    units, stored = None, 0
    for rate in RATES:
        clip = lossy_gray.encode(planes(frames), rate, fps=(FPS, 1), file_version=2)  # plain records
        stored += len(clip)
        if units is None:
            units, _ = group_units(clip, OUR_SEGMENT_GROUPS)
        decoder = _core.Decoder()
        decoder.feed(clip)
        decoder.feed_end()
        played = flat(lossy_gray.decode(clip))
        for u in units:
            gs = range(u.first // 16, (u.first + u.frames + 15) // 16)
            u.bytes.append(sum(decoder.group_bytes(g, _core.RATE_ALL) for g in gs))
            u.psnr.append(frame_psnr(frames[u.first:u.first + u.frames], played[u.first:u.first + u.frames]))
    return units, stored


def layered(frames: np.ndarray):
    clip = lossy_gray.encode(planes(frames), RATES[-1], fps=(FPS, 1))
    units, _ = group_units(clip, 1)
    decoder = _core.Decoder()
    decoder.feed(clip)
    decoder.feed_end()
    for rate in RATES:
        played = flat(lossy_gray.decode(clip, rate))
        for g, u in enumerate(units):
            u.bytes.append(decoder.group_bytes(g, rate))
            u.psnr.append(frame_psnr(frames[u.first:u.first + u.frames], played[u.first:u.first + u.frames]))
    # Bytes outside the records (header, index, trailer) are fetched once, first.
    records = sum(decoder.group_info(g)["record_bytes"] for g in range(len(units)))
    return units, len(clip), len(clip) - records


# ---- bandwidth traces ----

class Trace:
    """Bandwidth over time from a CSV of (seconds, kbps): held between points, or linear with
    '# interpolation: linear'; repeated with '# period: P'; held after the last point."""

    def __init__(self, path: pathlib.Path):
        self.name = path.stem
        self.linear, self.period = False, None
        points = []
        for line in path.read_text().splitlines():
            if line.startswith("# interpolation: linear"):
                self.linear = True
            elif line.startswith("# period:"):
                self.period = float(line.split(":")[1])
            elif line and not line.startswith("#") and not line.startswith("seconds"):
                t, kbps = line.split(",")
                points.append((float(t), float(kbps) * 1000 / 8))
        self.points = points

    def rate(self, t: float) -> float:
        """Bytes per second at time t."""
        if self.period:
            t = t % self.period
        previous = self.points[0]
        for point in self.points[1:]:
            if t < point[0]:
                if self.linear:
                    return previous[1] + (point[1] - previous[1]) * (t - previous[0]) / (point[0] - previous[0])
                return previous[1]
            previous = point
        return previous[1]

    def finish(self, start: float, size: float) -> float:
        """When `size` bytes asked for at `start` have all come (after one round trip)."""
        t, left, step = start + RTT, float(size), 0.01
        while left > 0:
            got = self.rate(t) * step
            if got >= left:
                return t + step * left / got
            left -= got
            t += step
        return t


# ---- the players ----

@dataclass
class Outcome:
    stall: float = 0.0
    startup: float = 0.0
    psnr_sum: float = 0.0
    frames: int = 0
    downloaded: int = 0
    wasted: int = 0


class Throughput:
    """The harmonic mean of the last three downloads' throughputs."""

    def __init__(self):
        self.samples: List[float] = []

    def add(self, size: int, seconds: float):
        self.samples = (self.samples + [size / max(seconds, 1e-6)])[-3:]

    def estimate(self) -> float:
        return len(self.samples) / sum(1 / s for s in self.samples) if self.samples else 0.0


def choose(unit: Unit, estimate: float, floor: int = 0) -> int:
    """The highest rung whose bytes per second fit in SAFETY x the estimate (the lowest without one)."""
    best = floor
    for r in range(floor, len(unit.bytes)):
        if unit.bytes[r] / unit.seconds <= SAFETY * estimate:
            best = r
    return best


def play(units: List[Unit], trace: Trace, head_bytes: int = 0, upgrades: bool = False) -> Outcome:
    """Fetches the units in order at chosen rungs (and, with upgrades, raises buffered ones while the
    buffer is full), and plays them: returns the stalls, PSNR and bytes."""
    out = Outcome()
    meter = Throughput()
    now = trace.finish(0.0, head_bytes) if head_bytes else 0.0
    out.downloaded += head_bytes
    rung = [None] * len(units)  # the rung each unit holds
    arrived = [0.0] * len(units)
    play_start = None  # when the first unit began playing
    stalled = 0.0  # stall time so far (the schedule of later units moves by it)

    def due(i):  # when unit i plays, given the stalls so far
        return play_start + sum(u.seconds for u in units[:i]) + stalled

    next_unit = 0
    while next_unit < len(units) or (upgrades and play_start is not None and now < due(len(units) - 1)):
        buffered = 0.0 if play_start is None else sum(u.seconds for u in units[:next_unit]) - max(0.0, now - play_start - stalled)
        if next_unit < len(units) and (play_start is None or buffered < MAX_BUFFER):
            u = units[next_unit]
            r = choose(u, meter.estimate()) if meter.samples else 0
            end = trace.finish(now, u.bytes[r])
            meter.add(u.bytes[r], end - now)
            out.downloaded += u.bytes[r]
            now = end
            rung[next_unit], arrived[next_unit] = r, now
            if play_start is None:
                play_start = now
                out.startup = now
            elif now > due(next_unit):
                stalled += now - due(next_unit)
            next_unit += 1
            continue
        if upgrades:
            raised = False
            for i in range(next_unit):
                if due(i) < now + UPGRADE_MARGIN or rung[i] == len(RATES) - 1:
                    continue
                u = units[i]
                target = choose(u, meter.estimate(), rung[i])
                extra = u.bytes[target] - u.bytes[rung[i]]
                if target == rung[i] or now + RTT + extra / meter.estimate() > due(i) - UPGRADE_MARGIN:
                    continue
                end = trace.finish(now, extra)
                meter.add(extra, end - now)
                out.downloaded += extra
                now = end
                if now > due(i):
                    out.wasted += extra  # came after its group was played: never played
                else:
                    rung[i] = target
                raised = True
                break
            if raised:
                continue
        if next_unit >= len(units):
            break
        now += 0.05  # the buffer is full: wait
    out.stall = stalled
    for i, u in enumerate(units):
        out.psnr_sum += float(u.psnr[rung[i]].sum())
        out.frames += u.frames
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--footage", default=str(ROOT / "footage" / "cityCC0.mpg"))
    args = parser.parse_args()
    os.nice(10)
    frames = source_frames(pathlib.Path(args.footage))
    kbps = [r * WIDTH * HEIGHT * FPS / 1000 for r in RATES]
    with tempfile.TemporaryDirectory() as work:
        x264_units, x264_stored = x264_ladder(frames, pathlib.Path(work), kbps)
    own_units, own_stored = our_ladder(frames)
    layer_units, layer_stored, layer_head = layered(frames)
    traces = sorted((ROOT / "bench" / "traces").glob("*.csv"))
    print(f"{len(frames)} frames of {pathlib.Path(args.footage).name} at {WIDTH}x{HEIGHT}, {FPS} fps "
          f"({len(frames) / FPS:.1f} s); rungs {', '.join(f'{r:g}' for r in RATES)} bits per luma pixel "
          f"({', '.join(f'{k:.0f}' for k in kbps)} kbit/s)\n")
    print("| trace | way | stall s | start-up s | mean PSNR dB | downloaded kB | never played kB | stored kB |")
    print("|---|---|---:|---:|---:|---:|---:|---:|")
    for path in traces:
        trace = Trace(path)
        for way, units, stored, head, upgrading in (("x264 ladder (2 s segments)", x264_units, x264_stored, 0, False),
                                                     ("our ladder (5 encodes)", own_units, own_stored, 0, False),
                                                     ("one layered file, upgrades", layer_units, layer_stored,
                                                      layer_head, True)):
            o = play(units, trace, head, upgrading)
            print(f"| {trace.name} | {way} | {o.stall:.2f} | {o.startup:.2f} | {o.psnr_sum / o.frames:.2f} | "
                  f"{o.downloaded / 1000:.0f} | {o.wasted / 1000:.0f} | {stored / 1000:.0f} |")


if __name__ == "__main__":
    main()

"""ClipReader on file-like objects that misbehave as network files do: short reads, reads that fail a few
times or always, and a file replaced between reads. (The same over real HTTP is in tests/url_reading.)"""
import io

import pytest

import lossy_gray
from conftest import assert_same_frames, make_frames

CLIP = lossy_gray.encode(make_frames(40, 48, 64, "420", seed=3), 1.5)  # version 3: layered records
OTHER = lossy_gray.encode(make_frames(40, 48, 64, "420", seed=4), 1.5)


class Flaky(io.RawIOBase):
    """A seekable file over `data` whose reads give at most `most` bytes, fail while `failures` lasts
    (one failure used per read), and read `later` instead once `swap_after` reads have been made."""

    def __init__(self, data, most=None, failures=0, swap_after=None, later=None):
        self.data, self.most, self.failures = data, most, failures
        self.swap_after, self.later = swap_after, later
        self.at, self.reads = 0, 0

    def seekable(self):
        return True

    def seek(self, offset, whence=io.SEEK_SET):
        self.at = offset if whence == io.SEEK_SET else len(self.data) + offset
        return self.at

    def read(self, size=-1):
        self.reads += 1
        if self.swap_after is not None and self.reads > self.swap_after:
            self.data = self.later
        if self.failures:
            self.failures -= 1
            raise ConnectionResetError("connection reset by peer")
        size = min(size, self.most or size)
        piece = self.data[self.at:self.at + size]
        self.at += len(piece)
        return piece


@pytest.mark.parametrize("rate", [0.2, 0.6, None])
def test_reads_what_the_rate_needs_and_upgrades(rate):
    source = Flaky(CLIP)
    reader = lossy_gray.ClipReader(source)
    assert_same_frames(reader.decode(rate), lossy_gray.decode(CLIP, rate))
    if rate is not None:
        assert reader.bytes_read < len(CLIP)
        held = reader.bytes_read
        assert_same_frames(reader.decode(), lossy_gray.decode(CLIP))
        assert reader.bytes_read == len(CLIP) and held < len(CLIP)  # the rest only, never a byte twice


@pytest.mark.parametrize("file", [Flaky(CLIP, most=7), Flaky(CLIP, failures=2), Flaky(CLIP, most=100, failures=3)],
                         ids=["short reads", "two failures", "short reads and three failures"])
def test_short_and_failed_reads_are_resumed(file):
    assert_same_frames(lossy_gray.ClipReader(file, retries=3).decode(0.3), lossy_gray.decode(CLIP, 0.3))


def test_a_read_that_keeps_failing_names_its_bytes():
    with pytest.raises(OSError, match=r"bytes \d+ to \d+ of the clip file could not be read \(4 tries.*reset"):
        lossy_gray.ClipReader(Flaky(CLIP, failures=100), retries=3)


@pytest.mark.parametrize("reads", [3, 4, 5], ids=["before the index", "before the first group", "between groups"])
def test_a_file_replaced_between_reads_raises_not_frames(reads):
    with pytest.raises(lossy_gray.Error, match="damaged"):
        lossy_gray.ClipReader(Flaky(CLIP, swap_after=reads, later=OTHER)).decode(0.3)


def test_refuses_what_cannot_seek():
    with pytest.raises(TypeError, match="seekable"):
        lossy_gray.ClipReader(b"not a file")

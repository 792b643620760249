"""The Python package reads a clip from nginx through fsspec's HTTP files (and from a local file) by the
byte ranges a rate needs: the frames a whole-file decode gives, the bytes the index says, and upgrades
that read only each group's continuation; faults give a retry or a clear error."""
import os

import pytest

import lossy_gray
from ranges_expected import assert_no_byte_twice, expected_bytes

fsspec = pytest.importorskip("fsspec")
pytest.importorskip("aiohttp")


def assert_same(got, expected):
    got = [got] if not isinstance(got, tuple) else list(got)
    expected = [expected] if not isinstance(expected, tuple) else list(expected)
    assert len(got) == len(expected)
    for g, e in zip(got, expected):
        assert g.shape == e.shape and (g == e).all()


def open_url(url):
    # No read-ahead: only the ranges the reader asks for travel.
    return fsspec.open(url, "rb", cache_type="none")


def test_reads_at_a_rate_then_upgrades(server, clips):
    whole = clips[0].read_bytes()
    with open_url(server.url("real.lgc")) as f:
        reader = lossy_gray.ClipReader(f)
        for rate in (0.1, 0.35):
            assert_same(reader.decode(rate), lossy_gray.decode(whole, rate))
            sent = sum(r[3] for r in server.log())
            expected = expected_bytes(clips[0], rate)
            assert abs(sent - expected) <= 0.02 * expected, (rate, sent, expected)
        assert_same(reader.decode(frames=slice(0, 16)), lossy_gray.decode(whole, frames=slice(0, 16)))
    assert_no_byte_twice(server.log(), len(whole))


def test_reads_a_local_file_by_ranges(clips):
    whole = clips[0].read_bytes()
    with open(clips[0], "rb") as f:
        reader = lossy_gray.ClipReader(f)
        assert_same(reader.decode(0.2), lossy_gray.decode(whole, 0.2))
        assert reader.bytes_read == expected_bytes(clips[0], 0.2)
        assert reader.info.width == 320 and reader.info.chroma == "420"


def test_cut_connection_is_resumed(server, clips):
    server.proxy.cut(2)
    with open_url(server.url("real.lgc", server.proxy.port)) as f:
        frames = lossy_gray.ClipReader(f).decode(0.35)
    assert_same(frames, lossy_gray.decode(clips[0].read_bytes(), 0.35))


FAULTS = [
    # (what, set-up, file name, the exception and the words it carries)
    ("a connection cut at every try", lambda s, other: s.proxy.cut(1000), "real.lgc", OSError, "could not be read"),
    ("a file replaced after its index", lambda s, other: s.proxy.after(3, lambda: os.replace(other, s.files / "real.lgc")),
     "real.lgc", lossy_gray.Error, "the file changed on the server"),
    # fsspec gives the file's first bytes for every range of a server that ignores ranges.
    ("a server that ignores ranges", None, "noranges/real.lgc", lossy_gray.Error, "ignores byte ranges"),
]


@pytest.mark.parametrize("what,setup,name,exception,words", FAULTS, ids=[f[0] for f in FAULTS])
def test_network_faults_give_clear_errors(server, clips, tmp_path, what, setup, name, exception, words):
    other = tmp_path / "other.lgc"
    other.write_bytes(clips[1].read_bytes())
    if setup:
        setup(server, other)
    with pytest.raises(exception, match=words):
        with open_url(server.url(name, server.proxy.port)) as f:
            lossy_gray.ClipReader(f, retries=3).decode(0.35)

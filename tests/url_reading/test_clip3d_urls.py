"""clip3d reads a clip from nginx by the byte ranges a rate needs: the same frames and cut as from the
local file, the bytes the index says and no byte twice; and each network fault gives a retry or a
clear error."""
import os
import re
import shutil
import subprocess

import pytest

from ranges_expected import assert_no_byte_twice, expected_bytes, fetched_line_bytes

RATES = [0.1, 0.35, None]  # None: everything the clip holds


@pytest.mark.parametrize("rate", RATES)
def test_decode_from_url_is_the_local_decode(server, clips, clip3d, tmp_path, rate):
    rate_words = [] if rate is None else ["--rate", rate]
    local, remote = tmp_path / "local.y4m", tmp_path / "remote.y4m"
    clip3d("decode", clips[0], local, *rate_words, "--quiet")
    done = clip3d("decode", server.url("real.lgc"), remote, *rate_words)
    assert remote.read_bytes() == local.read_bytes()
    log = server.log()
    sent = sum(r[3] for r in log)
    assert fetched_line_bytes(done.stderr.decode()) == sent
    expected = expected_bytes(clips[0], rate)
    assert abs(sent - expected) <= 0.02 * expected, (sent, expected)
    assert_no_byte_twice(log, os.path.getsize(clips[0]))


def test_version_2_is_read_a_whole_group_at_a_time(server, clips, clip3d, tmp_path):
    local, remote = tmp_path / "local.y4m", tmp_path / "remote.y4m"
    clip3d("decode", clips[2], local, "--rate", "0.35", "--quiet")
    clip3d("decode", server.url("v2.lgc"), remote, "--rate", "0.35", "--quiet")
    assert remote.read_bytes() == local.read_bytes()
    assert sum(r[3] for r in server.log()) == os.path.getsize(clips[2])


def test_info_test_and_cut_from_url(server, clips, clip3d, tmp_path):
    size = os.path.getsize(clips[0])
    url = server.url("real.lgc")
    info = clip3d("info", url).stdout.decode().replace(url, str(clips[0]))
    assert info.split("\n", 1)[1] == clip3d("info", clips[0]).stdout.decode().split("\n", 1)[1]
    assert sum(r[3] for r in server.log()) < size / 20  # the index, the records' fields and first layers

    server.clear_log()
    tested = clip3d("test", url)
    assert "OK" in tested.stdout.decode()
    assert fetched_line_bytes(tested.stderr.decode()) == size

    server.clear_log()
    local, remote = tmp_path / "local.lgc", tmp_path / "remote.lgc"
    clip3d("cut", clips[0], local, "--rate", "0.2", "--quiet")
    clip3d("cut", url, remote, "--rate", "0.2")
    assert remote.read_bytes() == local.read_bytes()
    # The library checks every layer of a record it truncates: a cut fetches the whole file, once.
    assert sum(r[3] for r in server.log()) == size


def test_server_ignoring_ranges_sends_the_file_once(server, clips, clip3d, tmp_path):
    local, remote = tmp_path / "local.y4m", tmp_path / "remote.y4m"
    clip3d("decode", clips[0], local, "--rate", "0.35", "--quiet")
    done = clip3d("decode", server.url("noranges/real.lgc"), remote, "--rate", "0.35")
    assert remote.read_bytes() == local.read_bytes()
    assert [r[2] for r in server.log()] == [200]
    assert "ignores byte ranges" in done.stderr.decode()


def test_cut_connection_is_resumed(server, clips, clip3d, tmp_path):
    local, remote = tmp_path / "local.y4m", tmp_path / "remote.y4m"
    clip3d("decode", clips[0], local, "--rate", "0.35", "--quiet")
    server.proxy.cut(2)
    clip3d("decode", server.url("real.lgc", server.proxy.port), remote, "--rate", "0.35", "--quiet")
    assert remote.read_bytes() == local.read_bytes()


FAULTS = [
    # (what, set-up on the server, the words of the error)
    ("a connection cut at every try", lambda s, other: s.proxy.cut(1000, above=100), r"connection was cut 4 times while receiving bytes \d+ to \d+"),
    ("a file replaced after its index", lambda s, other: s.proxy.after(2, lambda: os.replace(other, s.files / "real.lgc")),
     r"the file changed on the server between two requests"),
    ("a file that is not there", None, r"the server refused its last 12 bytes \(HTTP 404\)"),
]


@pytest.mark.parametrize("what,setup,words", FAULTS, ids=[f[0] for f in FAULTS])
def test_network_faults_give_clear_errors(server, clips, clip3d, tmp_path, what, setup, words):
    other = tmp_path / "other.lgc"
    other.write_bytes(clips[1].read_bytes())
    if setup:
        setup(server, other)
    name = "real.lgc" if setup else "absent.lgc"
    done = clip3d("decode", server.url(name, server.proxy.port), tmp_path / "out.y4m", "--rate", "0.35", check=False)
    assert done.returncode == 1, what
    assert re.search(words, done.stderr.decode()), done.stderr.decode()
    assert not (tmp_path / "out.y4m").exists()


def test_clip3d_without_its_http_module_says_what_is_missing(clip3d, tmp_path):
    """A clip3d copied away from its modules refuses a URL and names the module it looked for."""
    if not os.environ.get("LG_CLIP3D"):
        pytest.skip("LG_CLIP3D not set")
    alone = tmp_path / "clip3d"
    shutil.copyfile(os.environ["LG_CLIP3D"], alone)
    alone.chmod(0o755)
    done = subprocess.run([alone, "info", "http://127.0.0.1:9/x.lgc"], capture_output=True, timeout=60)
    assert done.returncode == 1
    assert "clip files are read from URLs through libcurl, which" in done.stderr.decode()

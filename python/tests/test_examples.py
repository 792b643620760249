"""The Python examples of examples/, run as they stand: the FFmpeg one as a script on a generated movie,
the Dask one on a two-worker cluster in this process."""
import os
import re
import subprocess
import sys

import pytest

import lossy_gray

from conftest import SOURCE_DIR

EXAMPLES = SOURCE_DIR / "examples"


@pytest.fixture(scope="module")
def footage_run(tmp_path_factory):
    """clip_roundtrip.py run in a directory holding a generated movie.mp4."""
    where = tmp_path_factory.mktemp("examples")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "20",
                    "-c:v", "mpeg4", "-q:v", "3", str(where / "movie.mp4")], check=True, timeout=120)
    # The script finds the package this test imports, wherever that came from.
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(lossy_gray.__file__)))
    path = os.pathsep.join(filter(None, [package_root, os.environ.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, str(EXAMPLES / "clip_roundtrip.py")], cwd=where, capture_output=True,
                          text=True, timeout=300, env=dict(os.environ, PYTHONPATH=path, MPLCONFIGDIR=str(where)))
    assert done.returncode == 0, done.stderr
    return where, done.stdout


def test_footage_example_prints_rising_psnr_at_four_rates_and_saves_the_plot(footage_run):
    where, printed = footage_run
    psnrs = [float(p) for p in re.findall(r"PSNR +([0-9.]+) dB", printed)]
    assert len(psnrs) == 4 and psnrs == sorted(psnrs) and psnrs[0] > 20, printed
    assert (where / "rd.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_dask_example_joins_the_one_shot_clip(footage_run, monkeypatch, capsys):
    distributed = pytest.importorskip("distributed")
    where, _ = footage_run
    monkeypatch.chdir(where)
    monkeypatch.syspath_prepend(str(EXAMPLES))
    import dask_encode  # noqa: PLC0415 - from examples/, on the path just above

    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None)
    try:
        dask_encode.main(cluster.scheduler_address)  # its assert compares with the one-shot clip
    finally:
        cluster.close()
    assert "the same as the one-shot encode" in capsys.readouterr().out

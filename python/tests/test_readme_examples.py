"""The README's Python examples, run as they stand: the FFmpeg one on a generated clip, the Dask one on a
two-worker cluster in this process (its scheduler address swapped for the cluster's)."""
import os
import re
import subprocess
import sys

import pytest

import lossy_gray

from conftest import SOURCE_DIR


def readme_blocks():
    text = (SOURCE_DIR / "README.md").read_text()
    section = text[text.index("## Using it from Python"):]
    return re.findall(r"```python\n(.*?)```", section, re.S)


@pytest.fixture(scope="module")
def footage_run(tmp_path_factory):
    """The FFmpeg example run in a directory holding a generated movie.mp4."""
    where = tmp_path_factory.mktemp("readme")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "20",
                    "-c:v", "mpeg4", "-q:v", "3", str(where / "movie.mp4")], check=True, timeout=120)
    script = where / "example.py"
    script.write_text(readme_blocks()[0])
    # The script finds the package this test imports, wherever that came from.
    package_root = os.path.dirname(os.path.dirname(os.path.abspath(lossy_gray.__file__)))
    path = os.pathsep.join(filter(None, [package_root, os.environ.get("PYTHONPATH")]))
    done = subprocess.run([sys.executable, str(script)], cwd=where, capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, PYTHONPATH=path, MPLCONFIGDIR=str(where)))
    assert done.returncode == 0, done.stderr
    return where, done.stdout


def test_footage_example_prints_rising_psnr_at_four_rates_and_saves_the_plot(footage_run):
    where, printed = footage_run
    psnrs = [float(p) for p in re.findall(r"PSNR +([0-9.]+) dB", printed)]
    assert len(psnrs) == 4 and psnrs == sorted(psnrs) and psnrs[0] > 20, printed
    assert (where / "rd.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_dask_example_joins_the_one_shot_clip(footage_run, monkeypatch):
    distributed = pytest.importorskip("distributed")
    where, _ = footage_run
    monkeypatch.chdir(where)
    # The frames the footage example read, taken again as it takes them.
    names = {}
    exec(readme_blocks()[0].split("clip = lossy_gray.encode")[0], names)  # noqa: S102 - the README's own text
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None)
    try:
        dask_text = readme_blocks()[1].replace('"tcp://scheduler:8786"', repr(cluster.scheduler_address))
        exec(dask_text, names)  # noqa: S102 - its assert compares with the one-shot clip
        names["client"].close()
    finally:
        cluster.close()

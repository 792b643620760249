"""Parts coded as Dask tasks on a two-worker cluster in this process and joined are the one-shot clip."""
import signal
import warnings

import pytest

import lossy_gray
from conftest import make_frames

distributed = pytest.importorskip("distributed")
import lossy_gray.dask  # noqa: E402  (needs distributed)


@pytest.fixture
def client():
    # The whole test, cluster start and stop included, gives up after two minutes.
    def give_up(*_):
        raise TimeoutError("the Dask test took longer than 120 s")

    previous = signal.signal(signal.SIGALRM, give_up)
    signal.alarm(120)
    # Workers in this process (in-process transport, no dashboard): nothing leaves the machine.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None)
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()
    signal.alarm(0)
    signal.signal(signal.SIGALRM, previous)


@pytest.mark.parametrize("chroma, frames, per_task", [("mono", 90, 1), ("420", 40, 2), ("mono", 10, 4)],
                         ids=["mono six parts", "colour two parts", "one part"])
def test_parts_coded_on_two_workers_join_into_the_one_shot_clip(client, chroma, frames, per_task):
    clip = make_frames(frames, 9, 10, chroma)
    with distributed.get_task_stream(client) as tasks:
        joined = lossy_gray.dask.encode(clip, 1.2, client=client, groups_per_task=per_task, smoothing=1)
    assert joined == lossy_gray.encode(clip, 1.2, smoothing=1)
    parts = -(-frames // (16 * per_task))
    if parts > 1:
        assert len(tasks.data) == parts
    if parts >= 6:
        assert len({t["worker"] for t in tasks.data}) == 2


def test_a_task_failure_reaches_the_caller(client):
    with pytest.raises(lossy_gray.Error, match="smoothing"):
        lossy_gray.dask.encode(make_frames(40, 4, 4), 1, client=client, groups_per_task=1, smoothing=9)


def test_frames_go_to_the_workers_as_data_not_inside_the_task_graph(client):
    # Distributed warns of a large object in a task graph once per process: undo an earlier warning.
    once = getattr(distributed.worker, "_warn_dumps_warned", None)
    if once is not None:
        once[0] = False
    clip = make_frames(128, 128, 128)  # two parts of 1 MiB each, above the warning's 1 MB
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        joined = lossy_gray.dask.encode(clip, 0.5, client=client, groups_per_task=4)
    assert joined == lossy_gray.encode(clip, 0.5)

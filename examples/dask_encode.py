"""A long clip on a Dask cluster: each task codes a run of groups from its own frames, and the parts are
joined into one clip, byte for byte the one-shot encode.
Usage: python3 dask_encode.py SCHEDULER_ADDRESS [MOVIE] (the address your scheduler prints)."""
import sys

from dask.distributed import Client

import lossy_gray
import lossy_gray.dask
from clip_roundtrip import read_footage


def main(scheduler, movie="movie.mp4"):
    planes = read_footage(movie, 176, 144, 32)
    with Client(scheduler) as client:
        clip = lossy_gray.dask.encode(planes, 2.0, client=client, groups_per_task=4)
    assert clip == lossy_gray.encode(planes, 2.0)
    print(f"{len(clip)} bytes, the same as the one-shot encode")


if __name__ == "__main__":
    main(*sys.argv[1:3])

"""Long clips coded on a Dask cluster: each task codes a run of groups as a part, and the parts are
joined into one clip, byte for byte the one-shot :func:`lossy_gray.encode`.

    from dask.distributed import Client
    client = Client("tcp://scheduler:8786")
    clip = lossy_gray.dask.encode(frames, 0.5, client=client)
"""
from __future__ import annotations

from typing import Any, List, Optional, Tuple

import numpy as np

from . import _codec
from ._frames import Frames, as_count, split_planes

GROUP = 16


def encode(frames: Frames, rate: Optional[float] = None, *, client: Any = None, groups_per_task: int = 4,
           threads_per_task: int = 1, **options: Any) -> bytes:
    """Codes ``frames`` (as :func:`lossy_gray.encode` takes them, with the same ``options``) as Dask tasks
    of ``groups_per_task`` groups each, and joins the parts.

    client: a ``dask.distributed.Client``; None uses the current default client (``get_client()``).
    Each task receives only its own frames.
    """
    from dask.distributed import get_client

    client = client or get_client()
    per_task = as_count(groups_per_task, "groups_per_task", 1)
    planes, _ = split_planes(frames, options.get("chroma"))
    total = int(planes[0].shape[0])
    groups = -(-total // GROUP)
    if groups <= per_task:
        return _codec.encode(frames, rate, threads=threads_per_task, **options)
    futures = []
    for first in range(1, groups + 1, per_task):
        last = min(first + per_task - 1, groups)
        start, stop = (first - 1) * GROUP, min(last * GROUP, total)
        # The frames go to the workers as data of their own, not inside the task graph, which the
        # scheduler keeps and sends around whole.
        part = client.scatter([np.asarray(p[start:stop]) for p in planes])
        futures.append(client.submit(_code_part, part, rate, (first, last), start, total - stop,
                                     threads_per_task, options, pure=False))
    parts: List[bytes] = client.gather(futures)
    return _codec.join(parts)


def _code_part(planes: List[np.ndarray], rate: Optional[float], groups: Tuple[int, int], lead: int, trail: int,
               threads: int, options: dict) -> bytes:
    """One task: the part's frames, placed after ``lead`` frames of earlier groups (blank: the encoder only
    counts them) and followed by one blank frame when the clip goes on."""
    frames = planes[0] if len(planes) == 1 else planes
    return _codec.encode_part(frames, rate, groups=groups, lead_frames=lead, trail_frames=min(trail, 1),
                              threads=threads, **options)

"""What a clip file holds, as plain objects."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import Dict, List, Tuple

GROUP_STATES = ("whole", "partial", "damaged", "missing")


@dataclass(frozen=True)
class GroupInfo:
    """One coded group of (up to) 16 frames."""

    number: int  #: from 1, in the whole clip
    frames: int
    first_frame: int  #: from 0, in the whole clip
    rate: float  #: coded rate, bits per luma pixel
    rate_available: float  #: the rate the bytes so far allow
    plane_bytes: Tuple[int, ...]
    state: str  #: "whole", "partial", "damaged" or "missing"
    decodable: bool = True  #: it decodes now (at rate_available, which may be 0)
    #: version 3: the layers its record holds the planes' streams in (a read at any rate takes a prefix
    #: of the record); 0 for versions 1 and 2
    layers: int = 0
    record_offset: int = 0  #: where its record starts in the file (version 1: its first stream byte)
    record_bytes: int = 0  #: the record's size, its fields (and layer table) included
    head_bytes: int = 0  #: the record's fields and layer table, before the streams' bytes
    bytes_held: int = 0  #: bytes of the record held so far, from its start on


@dataclass(frozen=True)
class ClipInfo:
    """Sizes, depth, layout and groups of a clip file."""

    width: int
    height: int
    bits: int
    chroma: str  #: "mono", "420", "422" or "444"
    frames: int  #: frames of the clip (of a part: through its last group)
    rate: float  #: the rate asked at encoding (the ceiling with a PSNR target)
    fps: Tuple[int, int]
    smoothing: int
    file_version: int
    first_group: int  #: the first group this file holds, from 1
    open_end: bool  #: a part whose clip goes on
    complete: bool  #: every byte of the file arrived and checked, every group intact
    groups: List[GroupInfo] = field(default_factory=list)
    metadata: Dict[str, str] = field(default_factory=dict)

    @property
    def group_rates(self) -> List[float]:
        return [g.rate for g in self.groups]


def clip_info(decoder, chroma_name) -> ClipInfo:
    """The info of what `decoder` (an extension Decoder) has read so far."""
    i = decoder.info()
    planes = i["planes"]
    groups = []
    for index in range(i["groups"]):
        g = decoder.group_info(index)
        groups.append(GroupInfo(number=g["number"], frames=g["frames"], first_frame=g["first_frame"], rate=g["rate"],
                                rate_available=g["rate_available"], plane_bytes=tuple(g["plane_bytes"][:planes]),
                                state=GROUP_STATES[g["state"]], decodable=g["decodable"], layers=g["layers"],
                                record_offset=g["record_offset"], record_bytes=g["record_bytes"],
                                head_bytes=g["head_bytes"], bytes_held=g["bytes_held"]))
    return ClipInfo(width=i["width"], height=i["height"], bits=i["depth"], chroma=chroma_name(i["chroma"]),
                    frames=i["frames"], rate=i["rate"], fps=tuple(i["fps"]), smoothing=i["smoothing"],
                    file_version=i["file_version"], first_group=i["first_group"], open_end=i["open_end"],
                    complete=i["complete"], groups=groups, metadata=dict(decoder.metadata()))

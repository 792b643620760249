"""What the index says a read at a rate needs, and the checks on nginx's access log."""
import os
import re

import lossy_gray
from lossy_gray import _core


def expected_bytes(path, rate):
    """The file's bytes outside the group records (trailer, header, index) plus each record's bytes a read
    at `rate` takes (None: all), as the library's index-based count gives them."""
    with open(path, "rb") as f:
        decoder = lossy_gray.ClipReader(f)._decoder
        groups = range(decoder.info()["groups"])
        records = sum(decoder.group_info(i)["record_bytes"] for i in groups)
        taken = sum(decoder.group_bytes(i, _core.RATE_ALL if rate is None else rate) for i in groups)
    return os.path.getsize(path) - records + taken


def fetched_line_bytes(stderr):
    """N of clip3d's line "fetched N bytes ..."."""
    m = re.search(r"fetched (\d+) bytes", stderr)
    assert m, stderr
    return int(m.group(1))


def requested_span(range_header, size):
    """[first, last] of the bytes a Range header (or its absence) asks for."""
    if not range_header or range_header == "-":
        return 0, size - 1
    m = re.fullmatch(r"bytes=(\d*)-(\d*)", range_header)
    assert m, range_header
    if not m.group(1):
        return size - int(m.group(2)), size - 1
    return int(m.group(1)), min(int(m.group(2)) if m.group(2) else size - 1, size - 1)


def assert_no_byte_twice(log, size):
    """No two answered requests of the log (path, range, status, bytes) sent the same byte."""
    spans = sorted(requested_span(r[1], size) for r in log if r[2] in (200, 206) and r[3] > 0)
    for (_, last), (first, _) in zip(spans, spans[1:]):
        assert first > last, spans

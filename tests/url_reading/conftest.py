"""Fixtures of the URL-reading tests: nginx from the archive on the loopback with a configuration of its
own in a temporary prefix (its access log records each request's range, status and body bytes), a TCP
proxy in front of it that can cut connections mid-body or replace the served file between requests, and
a real 4:2:0 clip coded by clip3d from footage/realshort.mp4."""
import os
import pathlib
import re
import shutil
import socket
import subprocess
import threading
import time

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("LG_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])).resolve()
NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
if NGINX is None:
    # CTest reports the test as skipped on this line.
    pytest.skip("nginx is not installed: the URL-reading tests are skipped", allow_module_level=True)

CONFIG = """
daemon off;
master_process off;
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/error.log warn;
events {{ worker_connections 64; }}
http {{
    log_format ranges '$request_uri "$http_range" $status $body_bytes_sent';
    access_log {prefix}/access.log ranges;
    client_body_temp_path {prefix}/tmp;
    proxy_temp_path {prefix}/tmp;
    fastcgi_temp_path {prefix}/tmp;
    uwsgi_temp_path {prefix}/tmp;
    scgi_temp_path {prefix}/tmp;
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port};
        root {prefix}/files;
        # A server that ignores byte ranges: every answer is the whole file (200).
        location /noranges/ {{ max_ranges 0; }}
    }}
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, what):
    for _ in range(200):
        if process.poll() is not None:
            raise RuntimeError(f"{what} stopped at once: {process.stderr.read().decode() if process.stderr else ''}")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} did not listen on port {port}")


class Nginx:
    """nginx serving the folder files/ of its prefix; `log()` gives the access log's records."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.files = prefix / "files"
        (self.files / "noranges").mkdir(parents=True)
        (prefix / "tmp").mkdir()
        self.port = free_port()
        (prefix / "nginx.conf").write_text(CONFIG.format(prefix=prefix, port=self.port))
        self.process = subprocess.Popen([NGINX, "-p", str(prefix), "-c", str(prefix / "nginx.conf"), "-e",
                                         str(prefix / "error.log")], stderr=subprocess.PIPE)
        wait_for_port(self.port, self.process, "nginx")

    def url(self, name, port=None):
        return f"http://127.0.0.1:{port or self.port}/{name}"

    def log(self):
        """(path, range header, status, body bytes) of every request so far."""
        records = []
        text = (self.prefix / "access.log").read_text() if (self.prefix / "access.log").exists() else ""
        for line in text.splitlines():
            m = re.match(r'(\S+) "([^"]*)" (\d+) (\d+)$', line)
            assert m, line
            records.append((m.group(1), m.group(2), int(m.group(3)), int(m.group(4))))
        return records

    def clear_log(self):
        (self.prefix / "access.log").write_text("")
        self.process.send_signal(__import__("signal").SIGUSR1)  # reopens the log
        time.sleep(0.1)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Proxy:
    """Relays connections to nginx. `cut(n)` makes the next n answers with a body stop halfway (the
    connection closed); `after(k, action)` runs action once k answers have been relayed whole."""

    def __init__(self, upstream_port):
        self.upstream = upstream_port
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.port = self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.cuts_left = 0
        self.cut_above = 1
        self.answers = 0
        self.actions = []
        threading.Thread(target=self._accept, daemon=True).start()

    def cut(self, n, above=1):
        """The next n answers whose body is longer than `above` bytes are cut halfway."""
        with self.lock:
            self.cuts_left = n
            self.cut_above = above

    def after(self, k, action):
        with self.lock:
            self.actions.append((k, action))

    def _accept(self):
        while True:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        upstream = socket.create_connection(("127.0.0.1", self.upstream))
        methods = []  # of the requests relayed on this connection, in order
        threading.Thread(target=self._pipe, args=(client, upstream, methods), daemon=True).start()
        buffer = b""
        try:
            while True:
                while b"\r\n\r\n" not in buffer:
                    data = upstream.recv(65536)
                    if not data:
                        return
                    buffer += data
                head, _, buffer = buffer.partition(b"\r\n\r\n")
                m = re.search(rb"(?i)\r\ncontent-length:\s*(\d+)", head)
                length = int(m.group(1)) if m else 0
                if methods and methods.pop(0) == b"HEAD":
                    length = 0  # the length of the body a GET would have
                while len(buffer) < length:
                    data = upstream.recv(65536)
                    if not data:
                        break
                    buffer += data
                body, buffer = buffer[:length], buffer[length:]
                with self.lock:
                    cutting = self.cuts_left > 0 and length > self.cut_above
                    if cutting:
                        self.cuts_left -= 1
                if cutting:
                    client.sendall(head + b"\r\n\r\n" + body[:length // 2])
                    return
                client.sendall(head + b"\r\n\r\n" + body)
                with self.lock:
                    self.answers += 1
                    due = [a for k, a in self.actions if k == self.answers]
                for action in due:
                    action()
        finally:
            # shutdown() first: it ends the other thread's recv() on these sockets, which close() would not.
            for end in (client, upstream):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                end.close()

    @staticmethod
    def _pipe(source, target, methods):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                methods.extend(re.findall(rb"(?m)^(GET|HEAD) ", data))
                target.sendall(data)
        except OSError:
            pass

    def close(self):
        self.server.close()


@pytest.fixture(scope="session")
def clip3d():
    path = os.environ.get("LG_CLIP3D") or str(SOURCE_DIR / "build" / "clip3d")
    if not os.path.exists(path):
        pytest.skip("clip3d not found: set LG_CLIP3D (CTest does)")

    def run(*words, check=True):
        done = subprocess.run([path, *map(str, words)], capture_output=True, timeout=300)
        if check:
            assert done.returncode == 0, done.stderr.decode()
        return done

    return run


def encode_layered(clip3d, footage, out, rate):
    """The footage as a version 3 clip (layered records) at `rate`, coded by clip3d; a clip3d that
    writes only versions 1 and 2 has the same frames (FFmpeg's decode of the footage) coded by the
    package, whose newest version is 3."""
    if clip3d("encode", footage, out, "--rate", rate, "--clip-version", "3", "--quiet", check=False).returncode == 0:
        return
    import numpy as np
    import lossy_gray
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", str(footage), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"],
                         capture_output=True, check=True).stdout
    width, height = 320, 240
    frames = np.frombuffer(raw, np.uint8).reshape(-1, height * width * 3 // 2)
    y = frames[:, :height * width].reshape(-1, height, width)
    u = frames[:, height * width:height * width * 5 // 4].reshape(-1, height // 2, width // 2)
    v = frames[:, height * width * 5 // 4:].reshape(-1, height // 2, width // 2)
    out.write_bytes(lossy_gray.encode((y, u, v), rate))


@pytest.fixture(scope="session")
def clips(tmp_path_factory, clip3d):
    """footage/realshort.mp4 (4:2:0, 320 x 240, 36 frames) as a layered clip at 1 bit per luma pixel,
    a second one of other bytes, and the first as a version 2 clip (whole groups)."""
    footage = SOURCE_DIR / "footage" / "realshort.mp4"
    if not footage.exists():
        pytest.skip(f"{footage} is missing (tools/fetch_footage.sh fetches it)")
    folder = tmp_path_factory.mktemp("clips")
    clip, other, version2 = folder / "real.lgc", folder / "other.lgc", folder / "v2.lgc"
    encode_layered(clip3d, footage, clip, 1)
    encode_layered(clip3d, footage, other, 0.7)
    clip3d("encode", footage, version2, "--rate", "1", "--clip-version", "2", "--quiet")
    return clip, other, version2


@pytest.fixture()
def server(tmp_path, clips):
    """nginx serving the layered clip as real.lgc and noranges/real.lgc and the version 2 one as
    v2.lgc, with a proxy in front of it."""
    nginx = Nginx(tmp_path / "nginx")
    for name in ("real.lgc", "noranges/real.lgc"):
        shutil.copyfile(clips[0], nginx.files / name)
    shutil.copyfile(clips[2], nginx.files / "v2.lgc")
    proxy = Proxy(nginx.port)
    nginx.proxy = proxy
    yield nginx
    proxy.close()
    nginx.stop()

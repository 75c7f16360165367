#!/usr/bin/env python3
"""A loopback HTTP server for the download tests.

Serves the files of ROOT on 127.0.0.1 at a free port. Besides plain files:
  /slow/NAME   sends NAME in 1 KB pieces, 0.3 s apart (a transfer that is
               still running when a test wants to stop it)
  /stall/NAME  sends the first 1 KB of NAME, then nothing for 12 s, then the
               rest (a read that blocks)

  http_server.py start ROOT STATEFILE   starts it in the background and writes
                                        "PORT PID" to STATEFILE
  http_server.py stop STATEFILE         stops the server named in STATEFILE
  http_server.py serve ROOT             runs in the foreground, prints the port
Tests in Python use Server(root) as a context manager.
"""
import functools
import http.server
import os
import pathlib
import signal
import subprocess
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        for prefix, pause, stall in (("/slow/", 0.3, 0), ("/stall/", 0, 12)):
            if self.path.startswith(prefix):
                self.send_slowly(self.path[len(prefix):], pause, stall)
                return
        super().do_GET()

    def send_slowly(self, name, pause, stall):
        path = pathlib.Path(self.directory) / name
        if not path.is_file():
            self.send_error(404)
            return
        data = path.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for i in range(0, len(data), 1024):
                self.wfile.write(data[i:i + 1024])
                self.wfile.flush()
                time.sleep(stall if i == 0 and stall else pause)
        except OSError:
            pass


def make_server(root):
    handler = functools.partial(Handler, directory=str(root))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    return server


class Server:
    """with Server(root) as s: s.url("name") ..."""

    def __init__(self, root):
        self.server = make_server(root)
        self.port = self.server.server_address[1]

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


def main(argv):
    if argv[:1] == ["serve"]:
        server = make_server(argv[1])
        print(server.server_address[1], flush=True)
        server.serve_forever()
    elif argv[:1] == ["start"]:
        root, state = argv[1], pathlib.Path(argv[2])
        pathlib.Path(root).mkdir(parents=True, exist_ok=True)
        p = subprocess.Popen([sys.executable, __file__, "serve", root], stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                             text=True)
        port = p.stdout.readline().strip()
        p.stdout.close()
        state.write_text(f"{port} {p.pid}\n")
    elif argv[:1] == ["stop"]:
        state = pathlib.Path(argv[1])
        if state.exists():
            port, pid = state.read_text().split()
            try:
                os.kill(int(pid), signal.SIGTERM)
            except ProcessLookupError:
                pass
            state.unlink()
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

"""Serves the browser bundle on 127.0.0.1 and prints the address to open.

    /usr/bin/python3 web/serve.py [dist directory] [port]   default: build-web/dist 8041

Serves what a real host has to: the JavaScript, wasm, manifest and font types browsers insist on,
gzip for the files that shrink with it, and the service worker never from an HTTP cache, so a
new build's worker is seen on the next visit. Standard library only; bench/web_figures.py
serves through the same handler.
"""

import functools
import gzip
import http.server
import io
import os
import sys

MIME_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".woff": "font/woff",
    ".woff2": "font/woff2",
    ".otf": "font/otf",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
    ".md": "text/markdown; charset=utf-8",
    ".csv": "text/csv; charset=utf-8",
}

# Already compressed inside; gzip would only cost time.
UNCOMPRESSED = {".woff", ".woff2", ".png"}

SERVICE_WORKER = "sw.js"


class BundleHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **MIME_TYPES}
    # The compressed body of each path with the modification time it was made for, so each file
    # is compressed once per build.
    compressed = {}
    quiet = False

    def end_headers(self):
        name = os.path.basename(self.path.split("?", 1)[0])
        # The browser checks for a new worker on every visit only if no cache answers for it.
        self.send_header("Cache-Control", "no-store" if name == SERVICE_WORKER else "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        extension = os.path.splitext(path)[1]
        accepts_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not os.path.isfile(path) or extension in UNCOMPRESSED or not accepts_gzip:
            return super().send_head()
        stat = os.stat(path)
        made_for, body = self.compressed.get(path, (None, b""))
        if made_for != stat.st_mtime_ns:
            with open(path, "rb") as f:
                body = gzip.compress(f.read(), 6)
            self.compressed[path] = (stat.st_mtime_ns, body)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", self.date_time_string(stat.st_mtime))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, *args):
        if not self.quiet:
            super().log_message(*args)


def make_server(directory, port=0, quiet=False):
    handler = functools.partial(BundleHandler, directory=directory)
    BundleHandler.quiet = quiet
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main() -> None:
    directory = sys.argv[1] if len(sys.argv) > 1 else "build-web/dist"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8041
    with make_server(directory, port) as server:
        print(f"지시 따르기: http://127.0.0.1:{server.server_address[1]}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()

"""Serves the browser bundle on 127.0.0.1 and prints the address to open.

    /usr/bin/python3 web/serve.py [dist directory] [port]   default: build-web/dist 8041

Serves what a real host has to: the JavaScript, wasm, manifest and font types browsers insist on,
gzip for the files that shrink with it (the page too, asked for as its directory), answers to
conditional requests (304 while a file is unchanged, by ETag or Last-Modified), and the service
worker never from an HTTP cache, so a new build's worker is seen on the next visit. Standard
library only; bench/web_figures.py serves through the same handler.
"""

import email.utils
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
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        extension = os.path.splitext(path)[1]
        accepts_gzip = "gzip" in self.headers.get("Accept-Encoding", "")
        if not os.path.isfile(path) or extension in UNCOMPRESSED or not accepts_gzip:
            return super().send_head()
        stat = os.stat(path)
        # The gzip body is a different representation from the file, so it has a tag of its own;
        # a browser revalidating its copy gets 304 and no body while the file is unchanged.
        tag = f'"{stat.st_mtime_ns:x}-{stat.st_size:x}-gzip"'
        if self.is_unchanged(tag, stat.st_mtime):
            self.send_response(304)
            self.send_header("ETag", tag)
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return None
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
        self.send_header("ETag", tag)
        self.end_headers()
        return io.BytesIO(body)

    def is_unchanged(self, tag, modified):
        """Whether the request's validators match the current body: If-None-Match first, as HTTP
        has it, else If-Modified-Since to the second."""
        if_none_match = self.headers.get("If-None-Match")
        if if_none_match is not None:
            tags = [t.strip() for t in if_none_match.split(",")]
            return "*" in tags or tag in tags or f"W/{tag}" in tags
        if_modified_since = self.headers.get("If-Modified-Since")
        if if_modified_since is None:
            return False
        try:
            since = email.utils.parsedate_to_datetime(if_modified_since)
        except (TypeError, ValueError):
            return False
        return since is not None and since.timestamp() >= int(modified)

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

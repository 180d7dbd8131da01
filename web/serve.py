"""Serves the browser bundle on 127.0.0.1 and prints the address to open."""
import functools
import http.server
import sys


def main() -> None:
    directory = sys.argv[1] if len(sys.argv) > 1 else "build-web/dist"
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8041
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
    handler.func.extensions_map[".wasm"] = "application/wasm"
    # The research notes the guide links to are Korean text.
    handler.func.extensions_map[".md"] = "text/markdown; charset=utf-8"
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"지시 따르기: http://127.0.0.1:{server.server_address[1]}/", flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()

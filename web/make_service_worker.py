"""Writes the bundle's service worker: web/sw.js with the build's content hash and the lists of the
files it keeps for offline play, every file of the bundle directory but the worker itself and the
game's font source (which the bundle carries inside its data file). Those the page does not need
to play (the app's icons, source maps) are kept only once something asks for them, so that a
first visit downloads nothing the page did not.

    /usr/bin/python3 web/make_service_worker.py DIST_DIR TEMPLATE

The worker is rewritten only when its text changes, so an unchanged build keeps its cache.
"""

import hashlib
import json
import os
import sys

WORKER = "sw.js"
LEFT_OUT_DIRS = ("assets",)
LATER_DIRS = ("icons",)
LATER_SUFFIXES = (".map",)


def kept_later(path):
    return path.split("/")[0] in LATER_DIRS or path.endswith(LATER_SUFFIXES)


def bundle_files(dist):
    files = []
    for root, dirs, names in os.walk(dist):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(names):
            path = os.path.relpath(os.path.join(root, name), dist).replace(os.sep, "/")
            if name.startswith(".") or path == WORKER or path.split("/")[0] in LEFT_OUT_DIRS:
                continue
            files.append(path)
    return files


def main():
    dist, template = sys.argv[1], sys.argv[2]
    files = bundle_files(dist)
    digest = hashlib.sha256()
    for path in files:
        digest.update(path.encode() + b"\0")
        with open(os.path.join(dist, path), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    with open(template, encoding="utf-8") as f:
        worker = f.read()
    # The page is also asked for as its directory.
    worker = worker.replace("@DALVO_BUILD_HASH@", digest.hexdigest()[:16])
    worker = worker.replace(
        "@DALVO_BUILD_FILES@", json.dumps(["./"] + [f for f in files if not kept_later(f)])
    )
    worker = worker.replace(
        "@DALVO_BUILD_LATER_FILES@", json.dumps([f for f in files if kept_later(f)])
    )
    sizes = {f: os.path.getsize(os.path.join(dist, f)) for f in files}
    if "index.html" in sizes:
        sizes["./"] = sizes["index.html"]
    worker = worker.replace("@DALVO_BUILD_SIZES@", json.dumps(sizes, sort_keys=True))
    target = os.path.join(dist, WORKER)
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == worker:
                return 0
    except FileNotFoundError:
        pass
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write(worker)
    os.replace(target + ".tmp", target)
    return 0


if __name__ == "__main__":
    sys.exit(main())

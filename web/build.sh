#!/usr/bin/env bash
# Builds the browser bundle into build-web/dist/: the game compiled to wasm with Debian's
# emscripten against SDL2, FreeType and SDL2_ttf built from Debian's sources (web/build-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(bash web/build-deps.sh | tail -n 1)
# The page's modules are bundled by esbuild, pinned in package-lock.json with the test tools.
[ -x node_modules/.bin/esbuild ] || npm ci --no-audit --no-fund
# Emscripten's JS optimiser needs acorn from Debian's own Node module folder.
acorn=$(dpkg -L node-acorn | grep '/acorn/package\.json$' | sed -n 1p)
export NODE_PATH=$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH}
# A new prefix (new Debian package versions) needs a fresh configuration.
if ! grep -qsF "CMAKE_FIND_ROOT_PATH:UNINITIALIZED=$prefix" build-web/CMakeCache.txt; then
    rm -rf build-web
fi
DALVO_WEB_PREFIX=$prefix cmake --preset web >/dev/null
cmake --build build-web -j"${JOBS:-$(nproc)}"

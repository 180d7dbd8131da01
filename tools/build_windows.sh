#!/usr/bin/env bash
# Cross-builds the game for 64-bit Windows into build-win/dist/, with the portable zip and the
# installer beside it, against SDL2, FreeType and SDL2_ttf built from Debian's sources
# (web/build-deps.sh mingw). The shipped font is cut with the print_texts of the native build
# given as the first argument (default build/).
set -euo pipefail
cd "$(dirname "$0")/.."
host_build=$(realpath "${1:-build}")
# Bounded, so that a hanging step cannot hold CI.
prefix=$(timeout 1800 bash web/build-deps.sh mingw | tail -n 1)
# A new prefix (new Debian package versions) needs a fresh configuration.
if ! grep -qsF "CMAKE_FIND_ROOT_PATH:UNINITIALIZED=$prefix" build-win/CMakeCache.txt; then
    rm -rf build-win
fi
DALVO_WIN_PREFIX=$prefix DALVO_HOST_PRINT_TEXTS=$host_build/print_texts cmake --preset windows \
    >/dev/null
timeout 1800 cmake --build build-win -j"$(nproc)"
echo "Windows build: $SECONDS s" >&2

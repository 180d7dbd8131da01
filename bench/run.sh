#!/usr/bin/env bash
# The whole benchmark: the frame harness headless and in a real X server (Xvfb), then the
# installed game in Xvfb. Every figure is printed beside its budget, "met" or "MISSED".
#
#   bench/run.sh [--quick] [BUILD_DIR]       default: build
#
# BUILD_DIR must hold a build of the default preset, which has the benchmark (make bench sees to
# it). The installed game is the `cmake --install` layout, laid out in BUILD_DIR/bench-install.
# --quick runs a few frames and a moment of everything, to show that it all still works, and
# judges nothing.
set -euo pipefail
quick=()
if [[ ${1:-} == --quick ]]; then
    quick=(--quick)
    shift
fi
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench=$build/bench/dalvo_bench
probe=$build/bench/dalvo_frame_probe.so
install=$build/bench-install
if [[ ! -x $bench || ! -f $probe ]]; then
    echo "bench: $bench is not built; configure $build with cmake --preset default" >&2
    exit 1
fi
cmake --install "$build" --prefix "$install" > /dev/null

echo "== headless"
timeout 900 "$bench" "${quick[@]}"

echo
echo "== in a real X server"
xvfb_out=$(mktemp)
trap 'rm -f "$xvfb_out"' EXIT
# Room for the window scaled to 2560 by 1440.
timeout 900 xvfb-run -a -s "-screen 0 2600x1500x24 -nolisten tcp" "$bench" --xvfb "${quick[@]}" |
    tee "$xvfb_out"
baseline=$(awk '$1 == "1440x900" && $2 == "baseline" { print $6; exit }' "$xvfb_out")

echo
echo "== the installed game"
bash "$here/game_in_xvfb.sh" "${quick[@]}" "$install" "$probe" "$baseline"

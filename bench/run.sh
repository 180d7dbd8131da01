#!/usr/bin/env bash
# The whole benchmark: the frame harness headless and in a real X server (Xvfb), then the
# installed game in Xvfb. Every figure is printed beside its budget, "met" or "MISSED"; the exit
# status is 1 when any budget is missed.
#
#   bench/run.sh [--quick] [BUILD_DIR]       default: build
#
# BUILD_DIR must hold a build of the default preset, which has the benchmark (make bench sees to
# it). The installed game is the `cmake --install` layout, laid out in BUILD_DIR/bench-install.
# --quick runs a few frames and a moment of everything and judges them with margins wide enough
# for a busy machine.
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
floor=$build/bench/dalvo_first_frame_floor
install=$build/bench-install
if [[ ! -x $bench || ! -f $probe || ! -x $floor ]]; then
    echo "bench: $bench is not built; configure $build with cmake --preset default" >&2
    exit 1
fi
cmake --install "$build" --prefix "$install" > /dev/null

# Every part runs whatever the one before it found.
missed=()
echo "== headless"
timeout 900 "$bench" "${quick[@]}" || missed+=(headless)

echo
echo "== in a real X server"
xvfb_out=$(mktemp)
trap 'rm -f "$xvfb_out"' EXIT
# Room for a window maximised to 3840 by 2160: a window larger than the screen is cut off.
timeout 900 xvfb-run -a -s "-screen 0 3900x2200x24 -nolisten tcp" "$bench" --xvfb "${quick[@]}" |
    tee "$xvfb_out" || missed+=(Xvfb)
baseline=$(awk '$1 == "1440x900" && $2 == "baseline" { print $6; exit }' "$xvfb_out")

echo
echo "== the installed game"
bash "$here/game_in_xvfb.sh" "${quick[@]}" "$install" "$probe" "$floor" "$baseline" ||
    missed+=("installed game")

# The records screen on years of records: a block of its own, after the frames.
echo
echo "== the records screen on years of records"
records_bench=$build/bench/dalvo_records_bench
if [[ -x $records_bench ]]; then
    timeout 600 "$records_bench" "${quick[@]}" || missed+=("records screen")
else
    echo "bench: $records_bench is not built" >&2
    missed+=("records screen")
fi

echo
if ((${#missed[@]})); then
    echo "bench: budgets missed or figures not measured: ${missed[*]}"
    exit 1
fi
echo "bench: every budget met"

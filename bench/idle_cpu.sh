#!/usr/bin/env bash
# The CPU use of the running desktop game on an idle board: the real game under Xvfb, pacing
# itself to 60 frames a second. A click starts a game; after a few seconds to settle, the
# process's CPU time (all its threads, user and system) is read over a measured stretch, and once
# more on the menu for comparison.
#
#   bench/idle_cpu.sh [dist directory] [seconds]     default: build/dist 10
#
# The game runs from a copy of the dist directory, so its session log goes to that copy.
set -euo pipefail
dist=${1:-build/dist}
seconds=${2:-10}
budget_percent=3

for tool in Xvfb xvfb-run xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "idle CPU: skipped, $tool is missing (Debian packages xvfb and xdotool)"
        exit 0
    fi
done
if [[ ! -x $dist/dalvo_41 ]]; then
    echo "idle CPU: skipped, $dist/dalvo_41 is not built"
    exit 0
fi

if [[ ${IDLE_CPU_INSIDE_XVFB:-} != 1 ]]; then
    export IDLE_CPU_INSIDE_XVFB=1
    # The screen is larger than the largest window, so the game opens at 1440 by 900.
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "$dist" "$seconds"
fi

copy=$(mktemp -d)
game_pid=
cleanup() {
    if [[ -n $game_pid ]] && kill -0 "$game_pid" 2> /dev/null; then
        # SDL turns SIGTERM into a window close: the game ends its session and exits.
        kill -TERM "$game_pid"
        wait "$game_pid" 2> /dev/null || true
    fi
    rm -rf "$copy"
}
trap cleanup EXIT
cp -r "$dist"/. "$copy"/
rm -rf "$copy/session_logs"

# The nanoseconds all threads of the process have run (utime and stime count whole clock ticks,
# too coarse for a process that is idle most of the time).
cpu_ns() {
    cat /proc/"$1"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'
}
measure() {
    local before after percent
    sleep 3
    before=$(cpu_ns "$game_pid")
    sleep "$seconds"
    after=$(cpu_ns "$game_pid")
    percent=$(awk -v a="$after" -v b="$before" -v s="$seconds" \
        'BEGIN { printf "%.2f", 100 * (a - b) / 1e9 / s }')
    echo "$percent"
}

(cd "$copy" && exec env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy ./dalvo_41 > /dev/null) &
game_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class dalvo_41 | head -n 1)
if [[ -z $window ]]; then
    echo "idle CPU: the game's window did not show" >&2
    exit 1
fi
menu=$(measure)
# A press anywhere on the menu starts a game: the board of the first instruction.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
board=$(measure)
kill -TERM "$game_pid"
wait "$game_pid" || true
game_pid=
# The game writes its session row when it stops: a row shows that the click started a game.
if ! grep -qs ',stopped' "$copy"/session_logs/*.csv; then
    echo "idle CPU: the click did not start a game" >&2
    exit 1
fi
verdict=$(awk -v p="$board" -v b="$budget_percent" 'BEGIN { print (p < b) ? "met   " : "MISSED" }')
echo "desktop game under Xvfb at 60 frames a second, ${WIDTH}x${HEIGHT} window, CPU time of all" \
    "its threads over ${seconds} s: idle board $board % of one core, menu $menu %"
echo "  $verdict idle board under ${budget_percent} % of one core: $board %"

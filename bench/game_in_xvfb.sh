#!/usr/bin/env bash
# The installed game as a player runs it: the real program in Xvfb, pacing itself to 60 frames a
# second, on the present path it picks itself. Measured from outside: the time from the start of
# the process to its first presented frame, taken in turn with that of the bare SDL2 + SDL2_ttf
# program (bench/first_frame_floor.c), the CPU use of all its threads while idle on the menu and
# on a board, the CPU time of every frame that a press changed, the peak resident memory and the
# most threads it ran. Frames are timed by bench/frame_probe.c, preloaded into both programs.
#
#   bench/game_in_xvfb.sh [--quick] INSTALL_DIR PROBE_LIBRARY FLOOR_PROGRAM [BASELINE_US]
#
# BASELINE_US, the benchmark's fill-and-present baseline at 1440x900 in the same run, gives the
# press frames as a ratio too. --quick measures for a moment only and judges with wide margins. The
# exit status is 1 when a budget is missed. The game runs from a copy of the installed directory,
# so its session log goes to that copy.
set -euo pipefail
quick=0
if [[ ${1:-} == --quick ]]; then
    quick=1
    shift
fi
# The game runs from elsewhere: both paths absolute.
install_dir=$(realpath "$1")
probe=$(realpath "$2")
floor=$(realpath "$3")
baseline_us=${4:-}
if ((quick)); then
    seconds=1 settle=0.5 presses=3 first_runs=3
    # Wide margins: a busy machine passes, a build gone several times over a budget does not.
    # Its press frames are few and each the first of its kind: new texts to render.
    rss_budget_mb=90 idle_budget_percent=10 first_frame_ratio=3 frame_ratio=32 threads_budget=8
else
    seconds=10 settle=3 presses=40 first_runs=15
    # A press frame fits a 60 Hz frame on a PC four times slower: a quarter of 16.7 ms, 8.5
    # times the baseline (as dalvo_bench judges its frames), or 4167 us without one.
    rss_budget_mb=60 idle_budget_percent=1 first_frame_ratio=1.3 frame_ratio=8.5 threads_budget=4
fi

for tool in Xvfb xvfb-run xauth xdotool; do
    if ! command -v "$tool" > /dev/null; then
        echo "installed game in Xvfb: $tool is missing (Debian packages xvfb, xauth, xdotool)" >&2
        exit 1
    fi
done
if [[ ! -x $install_dir/dalvo_41 || ! -f $probe || ! -x $floor ]]; then
    echo "installed game in Xvfb: $install_dir/dalvo_41, $probe or $floor is missing" >&2
    exit 1
fi

if [[ ${GAME_IN_XVFB_INSIDE:-} != 1 ]]; then
    export GAME_IN_XVFB_INSIDE=1
    # The screen is larger than the largest window, so the game opens at 1440 by 900.
    args=("$install_dir" "$probe" "$floor" "$baseline_us")
    ((quick)) && args=(--quick "${args[@]}")
    exec timeout 300 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" "${args[@]}"
fi

copy=$(mktemp -d)
# A home of its own: the progress and options the user's home holds (a level to continue at, say)
# would change the menu the first frame draws and the board the presses land on.
bench_home=$copy/home
mkdir "$bench_home"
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
cp -r "$install_dir"/. "$copy"/
rm -rf "$copy/session_logs"
probe_out=$copy/probe.txt

# The nanoseconds all threads of the process have run (utime and stime count whole clock ticks,
# too coarse for a process that is idle most of the time).
cpu_ns() {
    cat /proc/"$game_pid"/task/*/schedstat | awk '{ sum += $1 } END { printf "%.0f", sum }'
}
most_threads=0
count_threads() {
    local now
    now=$(awk '/^Threads:/ { print $2 }' /proc/"$game_pid"/status)
    ((now > most_threads)) && most_threads=$now
    return 0
}
idle_percent() {
    local before after
    sleep "$settle"
    count_threads
    before=$(cpu_ns)
    sleep "$seconds"
    after=$(cpu_ns)
    count_threads
    awk -v a="$after" -v b="$before" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * (a - b) / 1e9 / s }'
}
missed=0
# judge CONDITION TEXT: prints TEXT with "met" or "MISSED" as awk finds CONDITION.
judge() {
    if awk "BEGIN { exit !($1) }"; then
        echo "  met    $2"
    else
        missed=1
        echo "  MISSED $2"
    fi
}
median() {
    sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# Milliseconds from the start of a process to its first present, and the CPU milliseconds of all
# its threads by then, the process started by "$@" in the game's copy with the probe preloaded;
# a process still running then is closed.
first_present_ms() {
    local out=$copy/first.txt started_ns pid first_ns cpu_ns
    rm -f "$out"
    started_ns=$(date +%s%N)
    (cd "$copy" && exec env -u SDL_VIDEODRIVER HOME="$bench_home" SDL_AUDIODRIVER=dummy \
        LD_PRELOAD="$probe" DALVO_PROBE_OUT="$out" "$@" > /dev/null) &
    pid=$!
    for ((tries = 0; tries < 1000; tries++)); do
        grep -qs '^first' "$out" && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.01
    done
    kill -TERM "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    read -r first_ns cpu_ns < <(awk '/^first/ { print $2, $3 }' "$out")
    if [[ -z $first_ns || -z $cpu_ns ]]; then
        echo "installed game in Xvfb: $1 presented no frame" >&2
        exit 1
    fi
    awk -v f="$first_ns" -v s="$started_ns" -v c="$cpu_ns" \
        'BEGIN { printf "%.1f %.1f\n", (f - s) / 1e6, c / 1e6 }'
}

# In turn, so that a busy moment of the machine falls on both alike. Judged by the time a player
# waits; the CPU time, which a loaded machine changes less, is shown beside it.
floor_runs=()
game_runs=()
for ((i = 0; i < first_runs; i++)); do
    floor_runs+=("$(first_present_ms "$floor" "$copy/assets/fonts/NotoSansCJKkr-Game.otf")")
    game_runs+=("$(first_present_ms ./dalvo_41)")
done
floor_ms=$(printf '%s\n' "${floor_runs[@]}" | cut -d' ' -f1 | median)
first_ms=$(printf '%s\n' "${game_runs[@]}" | cut -d' ' -f1 | median)
floor_cpu_ms=$(printf '%s\n' "${floor_runs[@]}" | cut -d' ' -f2 | median)
first_cpu_ms=$(printf '%s\n' "${game_runs[@]}" | cut -d' ' -f2 | median)
rm -rf "$copy/session_logs"

started_ns=$(date +%s%N)
(cd "$copy" && exec env -u SDL_VIDEODRIVER HOME="$bench_home" SDL_AUDIODRIVER=dummy \
    LD_PRELOAD="$probe" \
    DALVO_PROBE_OUT="$probe_out" ./dalvo_41 > /dev/null) &
game_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --class dalvo_41 | head -n 1)
if [[ -z $window ]]; then
    echo "installed game in Xvfb: the game's window did not show" >&2
    exit 1
fi
eval "$(xdotool getwindowgeometry --shell "$window")"
menu=$(idle_percent)
# A press anywhere on the menu starts a game: the board of the first instruction.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
board=$(idle_percent)

# Presses on the eight cards of the first level in turn (their centres at 1440x900), each a
# changed frame: a found card or the message of a wrong press. What follows from them (a message
# running out, the next instruction) is timed too.
frames_before=$(grep -c '^frame' "$probe_out" || true)
for ((i = 0; i < presses; i++)); do
    card=$((i % 8))
    xdotool mousemove $((X + 140 + (card % 4) * 293 + 139)) $((Y + 235 + (card / 4) * 307 + 146)) \
        click 1
    sleep 0.3
done
sleep 1.2
count_threads
peak_kb=$(awk '/^VmHWM:/ { print $2 }' /proc/"$game_pid"/status)
kill -TERM "$game_pid"
wait "$game_pid" || true
game_pid=
# The game writes its session row when it stops: a row shows that the click started a game.
if ! grep -qs ',stopped' "$copy"/session_logs/*.csv; then
    echo "installed game in Xvfb: the click did not start a game" >&2
    exit 1
fi

first_ms_of_run=$(awk -v s="$started_ns" '/^first/ { printf "%.1f", ($2 - s) / 1e6 }' "$probe_out")
read -r count median p99 worst < <(tail -n +"$((frames_before + 1))" "$probe_out" |
    awk '/^frame/ { print $2 }' | sort -n | awk '
        { v[NR] = $1 }
        END {
            if (NR == 0) { print 0, 0, 0, 0; exit }
            p = int(0.99 * (NR - 1)) + 1
            printf "%d %.0f %.0f %.0f\n", NR, v[int((NR + 1) / 2)], v[p], v[NR]
        }')
peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')
first_ratio=$(awk -v g="$first_ms" -v f="$floor_ms" 'BEGIN { printf "%.2f", g / f }')
first_cpu_ratio=$(awk -v g="$first_cpu_ms" -v f="$floor_cpu_ms" 'BEGIN { printf "%.2f", g / f }')

echo "installed game in Xvfb (${WIDTH}x${HEIGHT} window, 60 frames a second):"
echo "  first presented frame ${first_ms} ms after the process started (median of ${first_runs}," \
    "taken in turn with the bare SDL2 + SDL2_ttf program: ${floor_ms} ms; the measured run's" \
    "own ${first_ms_of_run} ms), of CPU time ${first_cpu_ms} ms against ${floor_cpu_ms} ms"
echo "  CPU of all threads while idle: menu ${menu} %, board ${board} % of one core" \
    "(${seconds} s each)"
echo "  ${count} frames changed by ${presses} presses: median ${median} us, p99 ${p99} us," \
    "worst ${worst} us of CPU time on the game's thread"
echo "  peak resident memory ${peak_mb} MB, at most ${most_threads} threads"
echo
echo "budgets, installed game in Xvfb$( ((quick)) && echo " (a quick run: judged with the wide margins that keep a busy machine from failing it)")"
judge "$peak_mb < $rss_budget_mb" "peak resident memory < ${rss_budget_mb} MB: ${peak_mb} MB"
judge "$menu < $idle_budget_percent" "idle on the menu < ${idle_budget_percent} % of a core: ${menu} %"
judge "$board < $idle_budget_percent" \
    "idle on a board < ${idle_budget_percent} % of a core: ${board} %"
judge "$first_ratio <= $first_frame_ratio" \
    "first frame <= ${first_frame_ratio} x the bare program: ${first_ratio} x (${first_ms} ms against ${floor_ms} ms; CPU time ${first_cpu_ratio} x, ${first_cpu_ms} ms against ${floor_cpu_ms} ms)"
if [[ -n $baseline_us ]]; then
    ratio=$(awk -v p="$p99" -v b="$baseline_us" 'BEGIN { printf "%.2f", p / b }')
    judge "$count > 0 && $ratio <= $frame_ratio" \
        "press frames p99 <= ${frame_ratio} x the baseline: ${ratio} x (${p99} us against ${baseline_us} us)"
else
    limit_us=$(awk -v r="$frame_ratio" 'BEGIN { printf "%.0f", r * 16667 / 4 / 8.5 }')
    judge "$count > 0 && $p99 <= $limit_us" "press frames p99 <= ${limit_us} us: ${p99} us"
fi
judge "$most_threads <= $threads_budget" "threads <= ${threads_budget}: ${most_threads}"
exit "$missed"

#!/usr/bin/env bash
# Checks the Debian package as Debian's tools and a player would: lintian, desktop-file-validate
# and appstreamcli on it, the notes it ships, both manual pages as `man` and `man -L ko` show
# them, then the launcher of the unpacked package in a virtual X display, run by a user who
# cannot write the game's directory: the window shows the package's icon, a key starts a game,
# closing the window writes one "stopped" row in the user's data directory, and the program exits
# with 0. Run again by a user who could write the game's directory (root, as in CI), its row
# still goes to that user's data directory and nothing is written beside the game.
# Usage: packaging/check_package.sh PACKAGE.deb
# Needs lintian, desktop-file-utils, appstream, man-db, xvfb, x11-utils, xdotool, imagemagick
# and python3-xlib.
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid= game_pid=
cleanup() {
    [[ -n $game_pid ]] && kill "$game_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "check_package: $*" >&2
    exit 1
}

echo "== lintian"
timeout 120 lintian --fail-on error,warning --display-info --pedantic "$deb" || fail "lintian"

root=$work/root
timeout 30 dpkg-deb -x "$deb" "$root"
echo "== the notes"
# The research note and the carers' guide to the records, as in the repository, with the
# package's documents (the research note also beside the game, whose guide names it).
source_dir=$(dirname "$here")
for note in RESEARCH_BASIS.md docs/RECORDS_FOR_CARERS.md; do
    shipped=$root/usr/share/doc/dalvo-41/$(basename "$note")
    cmp -s "$source_dir/$note" "$shipped" || fail "$shipped is missing or not $note"
done
cmp -s "$source_dir/RESEARCH_BASIS.md" "$root/usr/lib/dalvo-41/RESEARCH_BASIS.md" ||
    fail "no research note beside the game"
echo "RESEARCH_BASIS.md, RECORDS_FOR_CARERS.md in /usr/share/doc/dalvo-41/"
echo "== desktop-file-validate"
desktop_report=$(timeout 30 desktop-file-validate "$root/usr/share/applications/dalvo-41.desktop" 2>&1) ||
    fail "desktop-file-validate: $desktop_report"
# Hints are advice (two main categories are asked for); errors and warnings are not.
[[ -n $desktop_report ]] && echo "$desktop_report"
grep -qE ': (error|warning):' <<<"$desktop_report" && fail "desktop-file-validate"
echo "== appstreamcli validate"
timeout 60 appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
    fail "appstreamcli validate"

echo "== the manual pages"
# Each as a reader gets it, in a UTF-8 locale: its name line, and the files it names.
for lang in en ko; do
    page=$(MANPATH=$root/usr/share/man LC_ALL=C.UTF-8 MANWIDTH=100 timeout 30 man -L "$lang" \
        dalvo-41 2>&1) || fail "man -L $lang dalvo-41: $page"
    case $lang in
        en) expected="dalvo-41 - follow spoken or written instructions in order" ;;
        ko) expected="dalvo-41 - 지시 따르기: 말한 차례대로 카드를 누르는" ;;
    esac
    grep -qF -- "$expected" <<<"$page" || fail "man -L $lang shows no name line: $page"
    grep -qF "~/.local/share/dalvo/dalvo_41/session_logs/" <<<"$page" ||
        fail "man -L $lang names no log directory"
    echo "man -L $lang: $(grep -cve '^\s*$' <<<"$page") lines"
done
[[ -f $root/usr/share/man/ko/man6/dalvo-41.6.gz ]] || fail "no Korean manual page"

echo "== the unpacked launcher in Xvfb"
# An installed game's directory is not the player's to write; as root, only another user shows it.
chmod -R a-w "$root"
home=$work/home
mkdir "$home"
as_player=()
if [[ $(id -u) -eq 0 ]]; then
    chown 65534:65534 "$home"
    as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
game_dir=$root/usr/lib/dalvo-41
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")

# Starts the launcher with HOME=$1 as the user the further arguments name (none: this one),
# waits for its window (in $window), starts a game with a key, closes the window as a window
# manager's close button does (WM_DELETE_WINDOW) and expects exit status 0.
play_once() {
    local player_home=$1
    shift
    # The software renderer: without a GPU, SDL's OpenGL one would run on llvmpipe for nothing.
    env -i PATH=/usr/bin:/bin HOME="$player_home" DISPLAY="$DISPLAY" SDL_RENDER_DRIVER=software \
        "$@" "$root/usr/games/dalvo-41" >"$work/game.log" 2>&1 &
    game_pid=$!
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n1 || true)
        [[ -n $window ]] && break
        kill -0 "$game_pid" 2>/dev/null ||
            fail "the game ended before its window opened: $(cat "$work/game.log")"
        sleep 0.1
    done
    [[ -n $window ]] || fail "no window"
    echo "window $window: $(xdotool getwindowname "$window")"
    [[ -n ${on_window:-} ]] && "$on_window"
    [[ -e $player_home/.local/share/dalvo/dalvo_41 ]] &&
        fail "the user's data directory was made before any session"
    xdotool mousemove --window "$window" 200 200
    xdotool key --window "$window" space
    sleep 0.5
    /usr/bin/python3 - "$window" <<'PY' || fail "could not close the window"
import sys
from Xlib import X, display
from Xlib.protocol import event
d = display.Display()
window = d.create_resource_object("window", int(sys.argv[1]))
protocols = d.intern_atom("WM_PROTOCOLS")
delete = d.intern_atom("WM_DELETE_WINDOW")
window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0])))
d.flush()
PY
    local status=0
    for _ in $(seq 200); do
        kill -0 "$game_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$game_pid" 2>/dev/null; then
        # What each of its threads waits in, so that a game that hangs as it ends says where.
        local task
        for task in /proc/"$game_pid"/task/*; do
            echo "thread $(cat "$task/comm"): $(cat "$task/wchan" 2>/dev/null), $(cat "$task/syscall" 2>/dev/null)" >&2
        done
        fail "the game did not end after its window was closed: $(cat "$work/game.log")"
    fi
    wait "$game_pid" || status=$?
    game_pid=
    [[ $status -eq 0 ]] || fail "exit status $status: $(cat "$work/game.log")"
}

# One "stopped" row, after the header, in the session log of the data directory under $1, and the
# report of it.
check_one_row() {
    local csv=$1/.local/share/dalvo/dalvo_41/session_logs/dalvo_41_instruction_following_sessions.csv
    [[ -f $csv ]] || fail "no session log in $1's data directory"
    local rows
    rows=$(tail -n +2 "$csv")
    [[ $(head -n1 "$csv") == game,status,started_at,* ]] || fail "the log has no header: $(cat "$csv")"
    [[ $(wc -l <<<"$rows") -eq 1 && $rows == dalvo_41_instruction_following,stopped,* ]] ||
        fail "not one stopped row: $(cat "$csv")"
    echo "session row: $rows"
    # The printable report beside it is written as the session ends (a session without a press is
    # left out of its table, so the report itself is what is looked for).
    local report=${csv%/*}/dalvo_41_records.html
    grep -qF "지시 따르기 기록" "$report" 2>/dev/null || fail "no report beside the log"
}

# The icon the window carries must be the package's own 64 pixel icon, pixel for pixel.
check_icon() {
    timeout 10 xprop -id "$window" -notype 32c _NET_WM_ICON >"$work/icon.txt"
    timeout 10 convert "$root/usr/share/icons/hicolor/64x64/apps/dalvo-41.png" -depth 8 \
        "RGBA:$work/icon.rgba"
    /usr/bin/python3 - "$work/icon.txt" "$work/icon.rgba" <<'PY' || fail "_NET_WM_ICON"
import sys
text = open(sys.argv[1]).read()
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
rgba = open(sys.argv[2], "rb").read()
width, height, pixels = values[0], values[1], values[2:2 + values[0] * values[1]]
assert (width, height) == (64, 64), (width, height)
expected = [(a << 24) | (r << 16) | (g << 8) | b
            for r, g, b, a in zip(rgba[0::4], rgba[1::4], rgba[2::4], rgba[3::4])]
assert pixels == expected, "the window's icon is not the package's"
print(f"_NET_WM_ICON: {width} x {height}, the package's icon")
PY
}

on_window=check_icon play_once "$home" "${as_player[@]}"
check_one_row "$home"
[[ -e $game_dir/session_logs ]] && fail "the game wrote beside itself"

echo "== the launcher run by a user who could write the game's directory ($(id -un))"
chmod -R u+w "$root"
owner_home=$work/owner-home
mkdir "$owner_home"
play_once "$owner_home"
check_one_row "$owner_home"
written=$(find "$game_dir" -newer "$work/display" 2>/dev/null)
[[ -e $game_dir/session_logs || -n $written ]] &&
    fail "the game wrote beside itself: $(ls -A "$game_dir")"
echo "package checks passed: $(basename "$deb"), $(stat -c %s "$deb") bytes"

#!/usr/bin/env bash
# Checks the Debian package as Debian's tools and a player would: lintian, desktop-file-validate
# and appstreamcli on it, then the launcher of the unpacked package in a virtual X display, run
# by a user who cannot write the game's directory: the window shows the package's icon, a key
# starts a game, closing the window writes one "stopped" row in the user's data directory, and
# the program exits with 0.
# Usage: packaging/check_package.sh PACKAGE.deb
# Needs lintian, desktop-file-utils, appstream, xvfb, x11-utils, xdotool, imagemagick and
# python3-xlib.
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
echo "== desktop-file-validate"
desktop_report=$(timeout 30 desktop-file-validate "$root/usr/share/applications/dalvo-41.desktop" 2>&1) ||
    fail "desktop-file-validate: $desktop_report"
# Hints are advice (two main categories are asked for); errors and warnings are not.
[[ -n $desktop_report ]] && echo "$desktop_report"
grep -qE ': (error|warning):' <<<"$desktop_report" && fail "desktop-file-validate"
echo "== appstreamcli validate"
timeout 60 appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
    fail "appstreamcli validate"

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

# The software renderer: without a GPU, SDL's OpenGL one would run on llvmpipe for nothing.
env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" SDL_RENDER_DRIVER=software \
    "${as_player[@]}" "$root/usr/games/dalvo-41" >"$work/game.log" 2>&1 &
game_pid=$!

window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n1 || true)
    [[ -n $window ]] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened: $(cat "$work/game.log")"
    sleep 0.1
done
[[ -n $window ]] || fail "no window"
echo "window $window: $(xdotool getwindowname "$window")"

# The icon the window carries must be the package's own 64 pixel icon, pixel for pixel.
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

data_dir=$home/.local/share/dalvo/dalvo_41
[[ -e $data_dir ]] && fail "the user's data directory was made before any session"
xdotool mousemove --window "$window" 200 200
xdotool key --window "$window" space
sleep 0.5
# Closing the window as a window manager's close button does: WM_DELETE_WINDOW.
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
status=0
for _ in $(seq 200); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$game_pid" 2>/dev/null && fail "the game did not end after its window was closed"
wait "$game_pid" || status=$?
game_pid=
[[ $status -eq 0 ]] || fail "exit status $status: $(cat "$work/game.log")"

csv=$data_dir/session_logs/dalvo_41_instruction_following_sessions.csv
[[ -f $csv ]] || fail "no session log in the user's data directory"
rows=$(tail -n +2 "$csv")
[[ $(head -n1 "$csv") == game,status,started_at,* ]] || fail "the log has no header: $(cat "$csv")"
[[ $(wc -l <<<"$rows") -eq 1 && $rows == dalvo_41_instruction_following,stopped,* ]] ||
    fail "not one stopped row: $(cat "$csv")"
[[ -e $root/usr/lib/dalvo-41/session_logs ]] && fail "the game wrote beside itself"
echo "session row: $rows"
echo "package checks passed: $(basename "$deb"), $(stat -c %s "$deb") bytes"

#!/usr/bin/env bash
# Plays through the desktop game in a virtual X display and takes a screenshot of each screen.
# Usage: tools/screenshots.sh OUTPUT_DIR [WIDTHxHEIGHT]   (needs xvfb, xdotool and imagemagick)
set -euo pipefail
out=$1 size=${2:-1920x1080}
game=$(cd "$(dirname "$0")/.." && pwd)/build/dist/dalvo_41
mkdir -p "$out"
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 "${size}x24" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $game_pid $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=dummy
"$game" >"$out/banner.txt" &
game_pid=$!
sleep 1.5
shot() { sleep 0.4; import -window root "$out/$1.png"; }
key() { xdotool key "$@"; sleep 0.15; }
shot menu
key i
shot guide
for _ in 1 2 3 4 5; do xdotool click 5; sleep 0.05; done
shot guide_scrolled
key Escape
key space
key Right Down
shot board_8_cards
key Return
shot toast

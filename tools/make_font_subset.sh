#!/usr/bin/env bash
# Cuts the shipped font: the Korean face of Noto Sans CJK, reduced to the glyphs of every text the
# game can show (printed by the game's own print_texts), digits and ASCII punctuation.
# Usage: make_font_subset.sh PYTHON COLLECTION.ttc OUTPUT.otf PRINT_TEXTS_COMMAND...
# (the command may start with a launcher, such as node for a browser build's print_texts.js)
# DALVO_FONT_SUBSET_OPTIONS, when set, holds further fontTools.subset options.
set -euo pipefail
python=$1 collection=$2 output=$3
shift 3

face=$("$python" "$(cd "$(dirname "$0")/.." && pwd)/tools/korean_face_index.py" "$collection")

texts=$(mktemp)
trap 'rm -f "$texts"' EXIT
"$@" > "$texts"
"$python" -m fontTools.subset "$collection" --font-number="$face" --text-file="$texts" \
    --layout-features='*' --name-IDs='*' --notdef-outline ${DALVO_FONT_SUBSET_OPTIONS:-} \
    --output-file="$output.tmp"
mv "$output.tmp" "$output"

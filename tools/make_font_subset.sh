#!/usr/bin/env bash
# Cuts the shipped font: the Korean face of Noto Sans CJK, reduced to the glyphs of every text the
# game can show (printed by the game's own print_texts), digits and ASCII punctuation.
# Usage: make_font_subset.sh PYTHON COLLECTION.ttc OUTPUT.otf PRINT_TEXTS_COMMAND...
# (the command may start with a launcher, such as node for a browser build's print_texts.js)
# DALVO_FONT_SUBSET_OPTIONS, when set, holds further fontTools.subset options.
# DALVO_FONT_ALL_SYLLABLES=1 adds the 2,350 Hangul syllables of KS X 1001, every syllable a
# Korean name or folder is written with, for texts the game does not know beforehand.
set -euo pipefail
python=$1 collection=$2 output=$3
shift 3

face=$("$python" "$(cd "$(dirname "$0")/.." && pwd)/tools/korean_face_index.py" "$collection")

texts=$(mktemp)
trap 'rm -f "$texts"' EXIT
"$@" > "$texts"
if [ "${DALVO_FONT_ALL_SYLLABLES:-}" = 1 ]; then
    # Rows 0xB0-0xC8 of the two-byte code, 94 cells each, are the syllables.
    "$python" -c 'print("".join(bytes((row, cell)).decode("euc_kr")
                                for row in range(0xB0, 0xC9) for cell in range(0xA1, 0xFF)))' \
        >> "$texts"
fi
"$python" -m fontTools.subset "$collection" --font-number="$face" --text-file="$texts" \
    --layout-features='*' --name-IDs='*' --notdef-outline ${DALVO_FONT_SUBSET_OPTIONS:-} \
    --output-file="$output.tmp"
mv "$output.tmp" "$output"

#!/usr/bin/env bash
# Cuts the shipped font: the Korean face of Noto Sans CJK, reduced to the glyphs of every text the
# game can show (printed by the game's own print_texts), digits and ASCII punctuation.
# Usage: make_font_subset.sh PYTHON COLLECTION.ttc OUTPUT.otf PRINT_TEXTS_COMMAND...
# (the command may start with a launcher, such as node for a browser build's print_texts.js)
set -euo pipefail
python=$1 collection=$2 output=$3
shift 3

# The face index of "Noto Sans CJK KR" inside the collection.
face=$("$python" - "$collection" <<'PY'
import sys
from fontTools.ttLib import TTCollection
for index, font in enumerate(TTCollection(sys.argv[1]).fonts):
    if font["name"].getDebugName(1) == "Noto Sans CJK KR":
        print(index)
        break
else:
    sys.exit("no Noto Sans CJK KR face in " + sys.argv[1])
PY
)

texts=$(mktemp)
trap 'rm -f "$texts"' EXIT
"$@" > "$texts"
"$python" -m fontTools.subset "$collection" --font-number="$face" --text-file="$texts" \
    --layout-features='*' --name-IDs='*' --notdef-outline --output-file="$output.tmp"
mv "$output.tmp" "$output"

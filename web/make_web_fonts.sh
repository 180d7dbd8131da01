#!/usr/bin/env bash
# Cuts the host page's web fonts: the Korean face of Noto Sans CJK in Regular (400) and Bold (700),
# reduced to every character of the game's texts (printed by the game's own print_texts) and of the
# page's own files, plus printable ASCII, as WOFF2 (fontTools with Debian's brotli module). The
# page shows large text, so the fonts carry no hinting, and no vertical metrics, which it never
# uses. The font licence goes beside them.
# Usage: make_web_fonts.sh OUT_DIR PYTHON WEB_DIR PRINT_TEXTS_COMMAND...
# (the command may start with a launcher, such as node for a browser build's print_texts.js)
# Writes OUT_DIR/NotoSansCJKkr-Page-Regular.woff2, OUT_DIR/NotoSansCJKkr-Page-Bold.woff2 and
# OUT_DIR/LICENSE-NotoSansCJK.txt.
set -euo pipefail
out_dir=$1 python=$2 web_dir=$3
shift 3
noto_dir=${DALVO_NOTO_DIR:-/usr/share/fonts/opentype/noto}
licence=${DALVO_NOTO_LICENSE:-/usr/share/doc/fonts-noto-cjk/copyright}

texts=$(mktemp)
trap 'rm -f "$texts"' EXIT
"$@" > "$texts"
cat "$web_dir/index.html" "$web_dir"/js/*.js >> "$texts"

mkdir -p "$out_dir"
for weight in Regular Bold; do
    collection=$noto_dir/NotoSansCJK-$weight.ttc
    face=$("$python" "$(cd "$(dirname "$0")/.." && pwd)/tools/korean_face_index.py" "$collection")
    output=$out_dir/NotoSansCJKkr-Page-$weight.woff2
    "$python" -m fontTools.subset "$collection" --font-number="$face" --text-file="$texts" \
        --unicodes='U+0020-007E' --layout-features='*' --name-IDs='*' --notdef-outline \
        --no-hinting --desubroutinize --drop-tables+=vhea,vmtx,VORG \
        --flavor=woff2 --output-file="$output.tmp"
    mv "$output.tmp" "$output"
done
cp "$licence" "$out_dir/LICENSE-NotoSansCJK.txt"

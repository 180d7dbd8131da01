#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the C++ files of app/, shared/ and tests/ that differ from main,
# committed on this branch or not yet, in parallel; any finding fails. With nothing changed (main
# itself, or a checkout without a main branch) there is nothing to do, so make check stays fast.
# Usage: tools/tidy_changed.sh BUILD_DIR (configured, with its compile_commands.json)
set -euo pipefail
build=$(realpath "$1")
cd "$(dirname "$0")/.."
base=$(git merge-base HEAD main 2>/dev/null) || exit 0
files=()
while IFS= read -r file; do
    [[ -f $file ]] && files+=("$file")
done < <({ git diff --name-only "$base"; git ls-files --others --exclude-standard; } |
    grep -E '^(app|shared|tests)/.*\.cpp$' | sort -u)
[[ ${#files[@]} -eq 0 ]] && exit 0
echo "clang-tidy: ${files[*]}"
# clang-tidy counts the warnings it filtered out of the system headers on standard error: noise.
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "${JOBS:-4}" bash -c \
    'clang-tidy -p "$0" --quiet --warnings-as-errors="*" "$1" 2>&1 |
         grep -v "^[0-9]* warnings generated\.$"; exit "${PIPESTATUS[0]}"' "$build"

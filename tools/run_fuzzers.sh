#!/usr/bin/env bash
# Builds every fuzz target (the fuzz preset, in build-fuzz/) and runs each for SECONDS_EACH
# seconds, starting from a copy of its committed seeds in fuzz/corpus/<target>/ so that a run
# never changes them. Prints the executions each target ran. A target that finds a fault stops
# the script with the fuzzer's report; the input that led to it is kept in
# build-fuzz/fuzz-artifacts/<target>/.
#
# Usage: tools/run_fuzzers.sh SECONDS_EACH   (DALVO_FUZZ_BUILD_DIR builds elsewhere)
set -euo pipefail
seconds=${1:?usage: tools/run_fuzzers.sh SECONDS_EACH}
cd "$(dirname "$0")/.."
build=${DALVO_FUZZ_BUILD_DIR:-build-fuzz}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target dalvo_fuzzers -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
total=0
for source in fuzz/fuzz_*.cpp; do
    target=$(basename "$source" .cpp)
    mkdir -p "$work/$target" "$build/fuzz-artifacts/$target"
    cp -r "fuzz/corpus/$target/." "$work/$target/"
    log=$work/$target.log
    # -timeout: an input that takes this long counts as a stall and is reported as a fault.
    if ! "$build/fuzz/$target" "$work/$target" -max_total_time="$seconds" -timeout=20 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target/" >"$log" 2>&1; then
        tail -n 60 "$log" >&2
        echo "$target found a fault; its input is in $build/fuzz-artifacts/$target/" >&2
        exit 1
    fi
    executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    total=$((total + executions))
    printf '%-22s %10d executions in %s s\n' "$target" "$executions" "$seconds"
done
printf '%-22s %10d executions\n' "all targets" "$total"

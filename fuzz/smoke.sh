#!/usr/bin/env bash
# Runs a fuzz target from its seed corpus, without touching the corpus in
# the repository, on RUNS inputs: about 20 seconds of one core on the build
# machine, and the same work however busy the machine is. PRAC_FUZZ_SECONDS
# runs it for that long instead. Fails when the target finds anything.
# Usage: smoke.sh FUZZER SEEDS RUNS
set -uo pipefail
fuzzer="$1"
seeds="$2"
bound=(-runs="$3")
[ -n "${PRAC_FUZZ_SECONDS:-}" ] && bound=(-max_total_time="$PRAC_FUZZ_SECONDS")
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
"$fuzzer" "${bound[@]}" -print_final_stats=1 -artifact_prefix="$scratch/" \
    "$scratch/corpus" "$seeds" >"$scratch/log" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
    cat "$scratch/log"
    for artifact in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-*; do
        [ -e "$artifact" ] && { echo "input that failed ($artifact):"; base64 "$artifact"; }
    done
else
    grep -E 'stat::number_of_executed_units|Done' "$scratch/log"
fi
exit "$status"

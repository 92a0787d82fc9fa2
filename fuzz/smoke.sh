#!/usr/bin/env bash
# Runs a fuzz target for a bounded time from its seed corpus, without
# touching the corpus in the repository. Fails when the target finds anything.
set -uo pipefail
fuzzer="$1"
seeds="$2"
seconds="${PRAC_FUZZ_SECONDS:-20}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/" \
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

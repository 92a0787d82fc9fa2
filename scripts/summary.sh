# Sourced by the test scripts: what a suite run by `ctest -V` showed, in a
# few lines. Summary LOG PREFIX PATTERN prints the lines of the cases'
# own output that begin with PATTERN, then what passed and was skipped.
Summary() {
    local log="$1" prefix="$2" pattern="$3"
    sed -nE "s/^[0-9]+: (($pattern).*)/\\1/p" "$log" | sort | sed "s/^/$prefix: /"
    local total failed skipped
    total="$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)"
    failed="$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)"
    skipped="$(grep -c '(Skipped)' "$log" || true)"
    echo "$prefix: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
}

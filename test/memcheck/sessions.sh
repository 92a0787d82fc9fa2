#!/usr/bin/env bash
# A few whole sessions of the real binary under valgrind's memcheck: any
# invalid access, use of uninitialised memory or leak fails the test.
set -euo pipefail
prac="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
memcheck() {
    valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        "$prac" >/dev/null 2>"$work/report" || status=$?
    status=${status:-0}
    if [ "$status" -gt 1 ] || grep -q '^==[0-9]*==' "$work/report"; then
        cat "$work/report" >&2
        echo "memcheck: errors in session '$1'" >&2
        exit 1
    fi
    echo "memcheck: session '$1' clean (status $status)"
    unset status
}
printf '3\nAdam\n30\n300\nBara\n20\n100\nCyril\n25\n200\n\n' | memcheck "entry of three workers"
printf 'A\n\n' | memcheck "load and sort"
printf 'N\n1\nEva\n12abc\n' | memcheck "rejected age"
printf 'N\n1\nEva\n30\n1e400\n' | memcheck "salary overflow"
printf '\xff\xfe\n' | LC_ALL=C.UTF-8 memcheck "undecodable answer"

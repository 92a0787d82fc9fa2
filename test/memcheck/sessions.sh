#!/usr/bin/env bash
# A few whole sessions of the real binaries, prac and pracdat, under
# valgrind's memcheck: any invalid access, use of uninitialised memory or
# leak fails the test. Usage: sessions.sh PRAC PRACDAT
set -euo pipefail
prac="$(realpath "$1")"
pracdat="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# memcheck WHAT [PROGRAM ARGUMENT...]: prac when no program is given.
memcheck() {
    local what="$1"
    shift
    [ $# -eq 0 ] && set -- "$prac"
    valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
        "$@" >/dev/null 2>"$work/report" || status=$?
    status=${status:-0}
    # EXPECT, when set, is the status the session must end with.
    if [ "$status" -gt 1 ] || [ "${EXPECT:-$status}" != "$status" ] || grep -q '^==[0-9]*==' "$work/report"; then
        cat "$work/report" >&2
        echo "memcheck: errors in session '$what'" >&2
        exit 1
    fi
    echo "memcheck: session '$what' clean (status $status)"
    unset status
}
printf '3\nAdam\n30\n300\nBara\n20\n100\nCyril\n25\n200\n\n' | memcheck "entry of three workers"
printf 'A\n\n' | memcheck "load and sort"
printf 'N\n1\nEva\n12abc\n' | memcheck "rejected age"
printf 'N\n1\nEva\n30\n1e400\n' | memcheck "salary overflow"
printf '\xff\xfe\n' | LC_ALL=C.UTF-8 memcheck "undecodable answer"
# pracdat's commands over the register the sessions left, and their refusals.
EXPECT=0 memcheck "pracdat show" "$pracdat" show </dev/null
EXPECT=0 memcheck "pracdat check" "$pracdat" check </dev/null
EXPECT=0 memcheck "pracdat export" "$pracdat" export </dev/null
EXPECT=0 LC_ALL=C.UTF-8 memcheck "pracdat export as JSON" "$pracdat" export --format=json </dev/null
"$pracdat" export >workers.csv
printf 'name;age;salary\nEva;30;1\xc2\xa0200,50\n' >grouped.csv
EXPECT=0 LC_ALL=C.UTF-8 memcheck "pracdat import" "$pracdat" import --to=other.dat grouped.csv </dev/null
printf 'name,age,salary\nEva,x,1\n' | EXPECT=1 memcheck "pracdat import refused" "$pracdat" import
EXPECT=1 memcheck "pracdat show of no register" "$pracdat" show workers.csv </dev/null
EXPECT=0 EDITOR="sed -i s/Adam/Adela/" memcheck "pracdat edit" "$pracdat" edit </dev/null

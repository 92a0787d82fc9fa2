#!/usr/bin/env bash
# The format check over small trees: it passes a tree laid out as
# .clang-format says, and fails, naming the file, on a line laid out
# otherwise in a tracked file, in a new one git would add, or outside a git
# checkout; it leaves alone what git ignores and what a build generates,
# and refuses a clang-format of another version, or none.
# Usage: format_test.sh FORMAT_SH CLANG_FORMAT CLANG_FORMAT_FILE
set -uo pipefail
check="$(realpath "$1")" clang_format="$2" style="$(realpath "$3")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree: .clang-format, a laid-out source, and what the case adds.
tree() {
    local dir="$scratch/$1"
    mkdir -p "$dir/src"
    cp "$style" "$dir/.clang-format"
    printf 'int Twice(int value) { return value * 2; }\n' >"$dir/src/twice.cpp"
    echo "$dir"
}
as_git() { git -C "$1" init -q && git -C "$1" add -A; }
misformat() { printf 'int  Thrice(int value){return value*3;}\n' >"$1"; }

# expect STATUS PATTERN DIR [CLANG_FORMAT]: the check on DIR ends with
# STATUS and says PATTERN (a regular expression).
expect() {
    local status="$1" pattern="$2" dir="$3" tool="${4:-$clang_format}" output got=0
    output="$(bash "$check" "$tool" "$dir" 2>&1)" || got=$?
    if [ "$got" -ne "$status" ] || ! grep -qE -- "$pattern" <<<"$output"; then
        echo "FAIL: ${dir##*/}: status $got (wanted $status), output:" >&2
        printf '%s\n' "$output" >&2
        failures=$((failures + 1))
    fi
}

dir="$(tree clean)"
as_git "$dir"
expect 0 '' "$dir"

dir="$(tree tracked)"
misformat "$dir/src/thrice.h"
as_git "$dir"
expect 1 '^  src/thrice\.h:1$' "$dir"
expect 1 'Mend with: clang-format -i src/thrice\.h$' "$dir"

dir="$(tree untracked)"
as_git "$dir"
misformat "$dir/src/new.cpp"
expect 1 '^  src/new\.cpp:1$' "$dir"

dir="$(tree second-line)"
printf 'int One() { return 1; }\nint  Two() { return 2; }\n' >"$dir/src/two.inc"
as_git "$dir"
expect 1 '^  src/two\.inc:2$' "$dir"

dir="$(tree build-not-ignored)"
as_git "$dir"
mkdir -p "$dir/out/generated"
touch "$dir/out/CMakeCache.txt"
misformat "$dir/out/generated/catalogs.cpp"
expect 0 '' "$dir"

dir="$(tree ignored)"
mkdir -p "$dir/build"
misformat "$dir/build/generated.cpp"
printf 'build/\n' >"$dir/.gitignore"
as_git "$dir"
expect 0 '' "$dir"

dir="$(tree not-a-checkout)"
mkdir -p "$dir/build"
misformat "$dir/build/generated.cpp"
expect 0 '' "$dir"
misformat "$dir/src/plain.c"
expect 1 '^  src/plain\.c:1$' "$dir"

dir="$(tree other-version)"
as_git "$dir"
printf '#!/bin/sh\necho "Ubuntu clang-format version 18.1.3 (1ubuntu1)"\n' >"$scratch/clang-format-18"
chmod +x "$scratch/clang-format-18"
expect 1 'laid out by clang-format 14 .*not by: Ubuntu clang-format version 18\.1\.3' "$dir" "$scratch/clang-format-18"
expect 1 'no clang-format' "$dir" "$scratch/none/clang-format"

[ "$failures" -eq 0 ] || exit 1
echo "format check: passes what is laid out, names what is not, refuses another clang-format"

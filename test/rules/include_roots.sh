#!/usr/bin/env bash
# Whether the build itself refuses what the layering forbids: compiled
# with the include directories of a library, a header of a folder it uses
# is found, and the platform layer's insides or a folder it does not link
# are not there at all; the fault layer of prac_faulty sees the call table
# and no more. Each case is one #include, compiled alone.
# Usage: include_roots.sh COMPILER LIBRARY=DIR:DIR... ...
set -uo pipefail
compiler="$1"
shift
declare -A directories=()
for library in "$@"; do directories[${library%%=*}]="${library#*=}"; done

# library | header | whether it is found
cases=(
    "prac|platform/platform.h|found"
    "prac|register/records.h|found"
    "prac|platform/posix_internal.h|refused"
    "prac|platform/posix_calls.h|refused"
    "prac|pracdat/words.h|refused"
    "register|save/save.h|found"
    "register|prac/run.h|refused"
    "save|platform/save_system.h|found"
    "save|register/worker.h|refused"
    "platform|platform/posix_internal.h|found"
    "prac_faulty|platform/posix_calls.h|found"
    "prac_faulty|platform/posix_internal.h|refused"
)
failures=0
for case in "${cases[@]}"; do
    IFS='|' read -r library header wanted <<<"$case"
    flags=()
    IFS=':' read -ra dirs <<<"${directories[$library]}"
    for dir in "${dirs[@]}"; do flags+=("-I$dir"); done
    output="$(printf '#include "%s"\n' "$header" | "$compiler" -std=c++20 -fsyntax-only -x c++ "${flags[@]}" - 2>&1)"
    status=$?
    if [ "$wanted" = found ] && [ "$status" -ne 0 ]; then
        echo "FAIL: $library cannot include $header:" >&2
        printf '%s\n' "$output" >&2
        failures=$((failures + 1))
    # (Not found: gcc says "No such file or directory", clang "file not found".)
    elif [ "$wanted" = refused ] && { [ "$status" -eq 0 ] || ! grep -q "$header" <<<"$output" ||
        ! grep -qiE 'no such file|file not found' <<<"$output"; }; then
        echo "FAIL: $library includes $header, which it must not see (status $status):" >&2
        printf '%s\n' "$output" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "include roots: each library finds what it uses and nothing of what it may not"

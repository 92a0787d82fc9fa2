#!/usr/bin/env bash
# Whether every C++ file of the tree is laid out as .clang-format says, by
# the clang-format of Debian 12 (major version 14): another version lays
# some lines out otherwise, so it is refused rather than trusted. In a git
# checkout the files are those git knows or would add (tracked, or new and
# not ignored); elsewhere every C++ file outside build/. Names each file
# that differs, and how to mend it.
# Usage: format.sh CLANG_FORMAT SOURCE_DIR
set -euo pipefail
clang_format="$1" root="$2"
wanted=14
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "format: no clang-format ($clang_format): scripts/setup --all installs Debian's" >&2
    exit 1
fi
version="$("$clang_format" --version)"
major="$(sed -n 's/.*clang-format version \([0-9]*\).*/\1/p' <<<"$version")"
if [ "$major" != "$wanted" ]; then
    echo "format: the tree is laid out by clang-format $wanted (Debian 12's), not by: $version" >&2
    exit 1
fi
cd "$root"
patterns=('*.cpp' '*.h' '*.c' '*.inc')
files=()
if command -v git >/dev/null 2>&1 && [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    # A build directory that git does not ignore holds generated files: left alone.
    in_build() {
        local dir="$1"
        while [ "$dir" != . ]; do
            dir="$(dirname "$dir")"
            [ -e "$dir/CMakeCache.txt" ] && return 0
        done
        return 1
    }
    while IFS= read -r file; do
        [ -f "$file" ] && files+=("$file")  # (a file deleted but not yet staged is gone)
    done < <(git ls-files --cached -- "${patterns[@]}")
    while IFS= read -r file; do
        in_build "$file" || files+=("$file")
    done < <(git ls-files --others --exclude-standard -- "${patterns[@]}")
else
    while IFS= read -r file; do files+=("$file"); done \
        < <(find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.inc' \) \
                -print | sed 's|^\./||' | sort)
fi
if [ "${#files[@]}" -eq 0 ]; then
    echo "format: no C++ file under $root" >&2
    exit 1
fi
report="$("$clang_format" --dry-run --Werror --style=file "${files[@]}" 2>&1)" && exit 0
# "FILE:LINE:COLUMN: error: code should be clang-formatted": the first line of each file.
mapfile -t differing < <(sed -n 's/^\(.*\):\([0-9]*\):[0-9]*: error: .*/\1:\2/p' <<<"$report" | sort -s -t: -k1,1 -u)
if [ "${#differing[@]}" -eq 0 ]; then
    printf '%s\n' "$report" >&2
    exit 1
fi
echo "Not as .clang-format lays them out (from the first line that differs):"
printf '  %s\n' "${differing[@]}"
echo "Mend with: clang-format -i$(printf ' %s' "${differing[@]%:*}")"
exit 1

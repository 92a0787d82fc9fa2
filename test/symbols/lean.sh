#!/usr/bin/env bash
# Whether a prac binary links only what prac uses: nothing of pracdat's own
# (its commands, the editor, character sets by name, messages in the
# user's language) and no container, allocation or exception of the C++
# runtime. Reads the binary's symbols with the given nm (the build's, or
# MinGW's for prac.exe). Prints what it found and fails when anything is.
# Usage: lean.sh NM BINARY
set -euo pipefail
nm_tool="$1" binary="$2"
symbols="$("$nm_tool" --demangle --defined-only "$binary")"
if [ "$(printf '%s\n' "$symbols" | grep -c 'platform::')" -lt 5 ]; then
    echo "$binary: too few symbols to judge (is it stripped?)" >&2
    exit 2
fi
# pracdat's code, and what of the platform layer only pracdat calls.
pracdat='pracdat::|messages::|platform::(RunEditor|DefaultEditor|CreateScratchFile|OpenScratchFile|ReleaseScratch|DecodeText|EncodeText|CharsetKnown|WriteText|ChooseLanguage|Translate|TranslatePlural)\('
# The C++ runtime's containers, strings, allocation and exceptions.
runtime='std::(vector|map|set|unordered_|deque|list|__cxx11::basic_string|basic_string|string)|operator new|operator delete|__cxa_(throw|allocate_exception|begin_catch)|std::__throw_'
found="$(printf '%s\n' "$symbols" | grep -E "$pracdat|$runtime" || true)"
if [ -n "$found" ]; then
    echo "$binary links what prac does not use:"
    printf '%s\n' "$found" | head -40
    exit 1
fi
echo "$binary: nothing of pracdat's, nothing of the C++ runtime"

#!/usr/bin/env bash
# pracdat's bash completion, sourced as bash-completion sources it and asked
# for completions as bash asks: the commands, each command's options, the
# values of options, files. Its commands and options are checked against
# the program's own: every command in --help is offered, and for each
# command every option that pracdat takes, and none that it refuses.
# Usage: pracdat.sh COMPLETION PRACDAT
set -uo pipefail
completion="$(realpath "$1")" pracdat="$(realpath "$2")"
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "no $framework: install bash-completion (scripts/setup --all)" >&2; exit 1; }
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"
[ "$(complete -p pracdat)" = "complete -F _pracdat pracdat" ] || { echo "no completion for pracdat" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Options that a real completion would set: nothing to set here.
compopt() { :; }

# The completions of a command line, split into words as bash splits it
# (each "=" a word of its own) and completed at its end; sorted, on one line.
complete_line() {
    local line="$1" word
    COMP_WORDS=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            [ -n "${word%%=*}" ] && COMP_WORDS+=("${word%%=*}")
            COMP_WORDS+=("=")
            word=${word#*=}
        done
        [ -n "$word" ] && COMP_WORDS+=("$word")
    done
    [[ $line == *" " || $line == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$line"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _pracdat pracdat "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

expect() {
    local got
    got="$(complete_line "$2")"
    [ "$got" = "$1" ] || fail "'$2' completes to '$got', not '$1'"
}

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir folder
touch workers.csv prac.dat

# Command lines, and what they complete to at their end.
expect "check diff edit export import show undo" "pracdat "
expect "export" "pracdat ex"
expect "--help --version" "pracdat -"
expect "--bom --encoding= --file-encoding= --force --format= --help --separator= --version" "pracdat export --"
expect "--encoding= --force --help --version" "pracdat show --"
expect "--encoding= --force --help --version" "pracdat diff --"
expect "--dry-run" "pracdat import --d"
expect "--dry-run" "pracdat undo --d"
expect "prac.dat" "pracdat undo p"
expect "--cut-names" "pracdat import --c"
expect "--allow-empty" "pracdat import --format json --a"
expect "csv json" "pracdat export --format "
expect "json" "pracdat export --format=j"
expect ", \\;" "pracdat export --separator "
expect "\\;" "pracdat edit --separator=\\;"
expect "CP1250 CP852" "pracdat import --encoding cp"
expect "UTF-8" "pracdat export --file-encoding=u"
expect "folder prac.dat workers.csv" "pracdat import "
expect "folder prac.dat workers.csv" "pracdat import --format json "
expect "workers.csv" "pracdat import --to w"
expect "prac.dat" "pracdat show --force p"
# Beyond the sets registers come in: any that iconv knows.
case " $(complete_line "pracdat import --file-encoding=windows-125") " in
*" WINDOWS-1250 "*) ;;
*) fail "--file-encoding=windows-125 offers no WINDOWS-1250" ;;
esac

# Against the program: its commands, and the options each takes.
help="$(LC_ALL=C LANGUAGE= "$pracdat" --help)"
commands="$(sed -nE 's/^  ([a-z]+) +[[A-Z].*/\1/p' <<<"$help" | sort | paste -sd ' ')"
[ -n "$commands" ] || fail "no commands in pracdat --help"
expect "$commands" "pracdat "
# Each option as help lists it, its short form too: "  -n, --dry-run".
options="$(sed -nE 's/^  (-[a-z]), (--[a-z-]+).*/\1 \2/p; s/^  (--[a-z-]+).*/\1/p' <<<"$help")"
for command in $commands; do
    offered=" $(complete_line "pracdat $command -") "
    for option in $options; do
        case $option in
        --format) value=--format=csv ;;
        --separator) value=--separator=, ;;
        --encoding | --file-encoding) value=$option=UTF-8 ;;
        --to) value=--to=other.dat ;;
        *) value=$option ;;
        esac
        said="$(cd "$scratch/folder" && LC_ALL=C LANGUAGE= VISUAL=true EDITOR=true \
            "$pracdat" "$command" "$value" </dev/null 2>&1 >/dev/null)"
        takes=yes
        grep -qE "does not apply|unknown option" <<<"$said" && takes=no
        case $offered in
        *" $option "* | *" $option= "*) shown=yes ;;
        *) shown=no ;;
        esac
        [ "$takes" = "$shown" ] || fail "pracdat $command: takes $option: $takes; offered: $shown"
    done
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
echo "pracdat's completion offers what pracdat takes"

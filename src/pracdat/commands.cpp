/*
 * Ties each command's word to the options it takes, its number of operands and the function that
 * runs it, in one constant table.
 */
#include "pracdat/commands.h"

namespace pracdat {

namespace {

// The commands, and what runs each; the help names every one.
const Command Commands[] = {
    {"show", "--encoding --force ", 1, Show},
    {"check", "--encoding --force ", 1, Check},
    {"export", "--format --separator --encoding --file-encoding --bom --force ", 1, Export},
    {"import",
     "--format --encoding --file-encoding --to --cut-names --allow-empty --dry-run --verbose --force --quiet ", 1,
     Import},
    {"edit", "--separator --encoding --file-encoding --allow-empty --verbose --force --quiet ", 1, Edit},
    {"diff", "--encoding --force ", 2, Diff},
    {"undo", "--encoding --dry-run --verbose --force ", 1, Undo},
};

}  // namespace

// The span views the static array without copying it, so it stays valid until the program ends.
std::span<const Command> CommandTable() { return Commands; }

}  // namespace pracdat

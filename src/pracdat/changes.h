// How one register differs from another, worker by worker, and those
// differences in the user's words. Workers are matched as diff matches
// lines, so one worker removed does not make every later one "changed".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pracdat/names.h"
#include "pracdat/register_file.h"
#include "register/worker.h"

namespace pracdat {

struct WorkerChange {
    enum Kind { Added, Removed, Changed, Moved } kind;
    std::size_t before;  // the place in the old register, from 1; 0 for an added worker
    std::size_t after;   // the place in the new one, from 1; 0 for a removed worker
};

struct Comparison {
    std::vector<WorkerChange> changes;  // in the new register's order, a removed worker where it stood
    std::size_t added = 0, removed = 0, changed = 0, moved = 0;
    // Workers that prac shows alike but whose records differ in bytes it
    // ignores (past a name's length, in the gaps); and whether the files
    // differ past the records prac loads (records past the 100th, a partial
    // record at the end).
    std::size_t hidden = 0;
    bool tailDiffers = false;

    bool Same() const { return changes.empty() && hidden == 0 && !tailDiffers; }
};

// What prac shows of a worker is alike: the name, the age, the salary's bits.
bool ShownAlike(const roster::TWorker& a, const roster::TWorker& b);

// The workers of `before` matched with those of `after`: those in the
// longest common sequence stay; of the rest, a worker found unchanged
// elsewhere has moved, one with the same name, or at the same place with
// one field the same, is changed; the others are removed and added.
Comparison CompareWorkers(const std::vector<roster::TWorker>& before, const std::vector<roster::TWorker>& after);
// The same of two registers, with what differs in the bytes prac ignores.
Comparison CompareRegisters(const Register& before, const Register& after);

// The comparison in lines for a person: a summary, then a line for each
// changed field, each added, removed or moved worker, in the new order;
// at most `most` of those (0: all), then how many more. Names in the
// register's character set, as show reads them. Empty when they are the same.
std::vector<std::string> ChangeLines(const Register& before, const Register& after, const Comparison& comparison,
                                     const Charsets& charsets, std::size_t most);

// How many lines of changes import and edit show: a screenful.
constexpr std::size_t ScreenfulOfChanges = 20;

// What a save changes in `file`, on standard error: "FILE: changes: ..."
// and the lines; nothing when the registers are the same. `all` lists every
// change, else a screenful. For any command that replaces a register.
void ReportChanges(const std::string& file, const Register& replaced, const Register& saved, const Charsets& charsets,
                   bool all);

}  // namespace pracdat

// pracdat undo: the register's step back put in its place through the same
// save as any other, so that the register it replaces becomes the step back
// and undo undoes itself; what changes shown as import shows it. And what
// every save that replaces a register says of its step back.
#include <string>

#include "platform/platform.h"
#include "pracdat/changes.h"
#include "pracdat/commands.h"
#include "pracdat/findings.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/strings.h"
#include "pracdat/words.h"
#include "register/records.h"
#include "save/save.h"

namespace pracdat {

using namespace roster;

namespace {

// The step back's path as the user wrote the register's, for messages.
std::string StepBackOf(const std::string& file) {
    char path[8192] = {};
    platform::FindStepBack(file.c_str(), path, sizeof path);
    return path[0] != '\0' ? std::string(path) : file + "~";
}

// The command that puts the step back of `file` in its place.
std::string UndoCommand(const std::string& file) {
    return file == WorkerFileName ? std::string("pracdat undo") : "pracdat undo " + ShellWord(file);
}

// Why no step back was kept, in words.
std::string WhyNone(const std::string& stepBack, const platform::StepBackOutcome& kept) {
    switch (kept.kind) {
    case platform::StepBack::NoRoom: return Say("no file can be made beside it");
    case platform::StepBack::NotCarried:
        return Say("a copy could not have its owner, group, mode, access list and flags");
    case platform::StepBack::TooLarge: return Say("it is larger than any register");
    case platform::StepBack::NameTaken: return Say("%1 is not this user's to replace", {stepBack});
    default: return Say("no file can be made beside it");
    }
}

}  // namespace

void ReportStepBack(const std::string& file, const platform::StepBackOutcome& kept, bool undone, bool quiet) {
    const std::string stepBack = StepBackOf(file);
    switch (kept.kind) {
    case platform::StepBack::None: return;
    case platform::StepBack::Kept:
        if (quiet) return;
        // TRANSLATORS: %3 is a command, such as: pracdat undo
        Message(undone ? Say("%1: the register undone is kept in %2 ('%3' puts it back again)",
                             {file, stepBack, UndoCommand(file)})
                       : Say("%1: the register replaced is kept in %2 ('%3' puts it back)",
                             {file, stepBack, UndoCommand(file)}));
        return;
    // What cannot be undone is said however quiet the command.
    case platform::StepBack::Device:
        Message(Say("%1: a device keeps no step back; this save cannot be undone", {file}));
        return;
    default: Message(Say("%1: no step back is kept (%2); this save cannot be undone", {file, WhyNone(stepBack, kept)}));
    }
    if (kept.olderLeft)
        Message(Say("%1: %2 is from an earlier save and could not be removed; 'pracdat undo' would go back further",
                    {file, stepBack}));
}

int Undo(const Options& options) {
    const std::string file = RegisterOperand(options);
    if (!MaySaveTo(file, options)) return 1;
    const std::string stepBack = StepBackOf(file);
    Register back;
    const platform::Result readBack = ReadStepBack(file, back);
    if (readBack == platform::CodeFileNotFound) {
        Message(Say("%1: there is no step back to put back (%2 is not there)", {file, stepBack}));
        return 1;
    }
    if (readBack != 0) {
        Message(stepBack + ": " + ErrorText(readBack));
        Message(UnchangedWords(file, Exists(file)));
        return 1;
    }
    // A step back is what a save replaced, whatever that was: a file that
    // is plainly no register goes back only when asked, and whole.
    const std::string notRegister = NotARegister(back, true);
    if (!notRegister.empty() && !options.force) {
        Message(Say("%1: %2; --force puts it back", {stepBack, notRegister}));
        Message(UnchangedWords(file, Exists(file)));
        return 1;
    }
    if (back.size > platform::MaxSaveSize) {
        Message(Say("%1: it is larger than any register, and cannot be put back", {stepBack}));
        Message(UnchangedWords(file, Exists(file)));
        return 1;
    }
    Register current;
    const platform::Result read = ReadRegister(file, current);
    if (read != 0 && read != platform::CodeFileNotFound) {
        Message(file + ": " + ErrorText(read));
        return 1;
    }
    const bool existed = read == 0;
    const std::string replacing = existed ? NotARegister(current, true) : "";
    if (!replacing.empty() && !options.force) {
        Message(Say("%1: %2; --force replaces it", {file, replacing}));
        Message(UnchangedWords(file, true));
        return 1;
    }
    if (existed && current.head == back.head && current.size == back.size) {
        Message(Say("%1 holds the same as %2: there is nothing to undo", {file, stepBack}));
        return 0;
    }
    const bool wasRegister = existed && replacing.empty();
    // What is no register has no workers to compare or count: it is said
    // to go back whole.
    if (options.dryRun && notRegister.empty()) {
        ReportChanges(file, wasRegister ? current : Register{}, back, options.charsets, options.verbose);
        ReportWouldSave(file, back.records.size(), wasRegister, current.records.size());
    }
    if (options.dryRun && !notRegister.empty())
        Message(Say("%1: would put back %2 whole, though it is no register; nothing is saved", {file, stepBack}));
    if (options.dryRun) return 0;
    Register found;
    RegisterAsFound before{existed, current, wasRegister, &found};
    int reason = 0;
    platform::StepBackOutcome kept;
    // A register that another program makes meanwhile is never replaced.
    std::int32_t code = SaveBytes(file.c_str(), back.head.data(), static_cast<std::uint32_t>(back.head.size()),
                                  StillAsBefore, &before, false, &reason, &kept);
    if (code == platform::CodeFileExists) code = CodeAppeared;
    if (code != 0) {
        Message(file + ": " + ErrorText({code, reason}));
        Message(UnchangedWords(file, existed));
        return 1;
    }
    if (notRegister.empty()) {
        // What changed, compared under the save's lock with what it replaced.
        ReportChanges(file, wasRegister ? found : Register{}, back, options.charsets, options.verbose);
        ReportSaved(file, back.records.size(), wasRegister, current.records.size());
    } else {
        Message(Say("%1: put back %2 whole, though it is no register", {file, stepBack}));
    }
    ReportStepBack(file, kept, true, false);
    return 0;
}

}  // namespace pracdat

// pracdat edit: the register as CSV in the user's editor, saved only when
// it is valid, changed, and nobody saved the register meanwhile.
#include <new>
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

namespace pracdat {

using namespace roster;

namespace {

platform::Result WriteWholeFile(platform::Handle file, const std::string& text) {
    std::uint32_t accepted = 0;
    for (std::size_t at = 0; at < text.size(); at += accepted) {
        const platform::Result code =
            platform::WriteFile(file, text.data() + at, static_cast<std::uint32_t>(text.size() - at), accepted);
        if (code != 0) return code;
        if (accepted == 0) return platform::CodeWriteFault;
    }
    return 0;
}

// The edited text, read through the scratch file's own directory.
platform::Result ReadBack(const platform::Scratch& scratch, std::string& text) {
    text.clear();
    platform::Handle file = platform::NoHandle;
    platform::Result code = platform::OpenScratchFile(scratch, file);
    if (code != 0) return code;
    char block[65536];
    for (;;) {
        std::uint32_t delivered = 0;
        code = platform::ReadStream(file, block, sizeof block, delivered);
        if (code != 0 || delivered == 0) break;
        text.append(block, delivered);
        if (text.size() > MaxTextSize) {
            code = CodeTooLarge;
            break;
        }
    }
    const platform::Result closed = platform::CloseFile(file);
    return code != 0 ? code : closed;
}

// A line from standard input, the answer to a question; empty at its end.
std::string Answer() {
    platform::Handle input = platform::NoHandle;
    std::string line;
    if (!platform::OpenStandardInput(input)) return line;
    for (;;) {
        char byte = 0;
        std::uint32_t delivered = 0;
        if (platform::ReadStream(input, &byte, 1, delivered) != 0 || delivered == 0 || byte == '\n') return line;
        line += byte;
    }
}

// An answer that begins with 'y', or with the language's own letter for yes.
bool Yes(const std::string& answer) {
    // TRANSLATORS: the first letter of the answer yes, as in "(y/n)".
    const std::string first = Lower(answer.substr(0, 1));
    return !first.empty() && (first == "y" || first == Lower(Say("y").substr(0, 1)));
}

std::string EditorCommand() {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        std::string value(256, '\0');
        const std::uint32_t length =
            platform::EnvironmentValue(variable, value.data(), static_cast<std::uint32_t>(value.size()));
        if (length == 0) continue;
        if (length >= value.size()) {  // however long, the user's command stands
            value.assign(length + 1, '\0');
            platform::EnvironmentValue(variable, value.data(), static_cast<std::uint32_t>(value.size()));
        }
        value.resize(length);
        return value;
    }
    return platform::DefaultEditor();
}

// The scratch file's name: the register's, as CSV ("prac.dat" -> "prac.csv").
std::string ScratchName(const std::string& file) {
    std::string name = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0) name.resize(name.size() - 4);
    return name + ".csv";
}

// The shell's statuses for a command it cannot find or cannot run.
bool NotRun(int status) { return status == 127 || status == 126; }

// Where what was typed is kept, and the command that takes it in later
// with the options this edit was given: two messages.
std::string KeptWords(const std::string& file, const std::string& path, bool existed, const Options& options) {
    std::string command = "pracdat import";
    if (!options.charsets.registerCharset.empty()) command += " --encoding=" + options.charsets.registerCharset;
    if (!options.charsets.file.empty()) command += " --file-encoding=" + options.charsets.file;
    if (options.force) command += " --force";
    if (file != "prac.dat") command += " --to=" + ShellWord(file);
    return "pracdat: " +
           (existed ? Say("%1 is unchanged; the edit is kept in %2", {file, path})
                    : Say("nothing is saved; the edit is kept in %1", {path})) +
           // TRANSLATORS: %1 is a command, such as: pracdat import '/home/eva/.local/state/pracdat/pracdat-x/prac.csv'
           "\npracdat: " + Say("to take it in: %1", {command + " " + ShellWord(path)}) + "\n";
}

void SayKept(const std::string& file, const std::string& path, bool existed, const Options& options) {
    Error(KeptWords(file, path, existed, options));
}

// Asks about an edit that differs from what was given, and whether the
// answer is yes. A signal that would end pracdat ends it with the edit
// kept and named: one that came before, here (false: the edit is said to
// be kept); one that comes while the user answers, as it comes.
bool Asked(const std::string& question, const std::string& file, const std::string& path, bool existed,
           const Options& options, bool& yes) {
    if (platform::EndingSignalWaits()) {
        SayKept(file, path, existed, options);
        return false;
    }
    Error("pracdat: " + question);
    struct Asking {
        Asking() { platform::AskingUser(true); }
        ~Asking() { platform::AskingUser(false); }
    } asking;
    yes = Yes(Answer());
    return true;
}

// An edit that the editor's end or a signal cut short: what was typed is
// kept when it differs from what was given; 1, or -1 when it is kept.
int KeepWhatWasTyped(const std::string& file, const platform::Scratch& scratch, const std::string& original,
                     bool existed, const Options& options) {
    std::string edited;
    // What cannot be read back is kept all the same: it may be the user's.
    if (ReadBack(scratch, edited) == 0 && edited == original) {
        Message(UnchangedWords(file, existed));
        return 1;
    }
    SayKept(file, scratch.path, existed, options);
    return -1;
}

// Edits the text until it is a valid register, unchanged, or given up;
// saves a valid change. 1 for failure; -1 keeps the edit for the user. A
// signal that ends pracdat waits from the editor's start for the caller to
// let it in, but while the user is asked.
int EditLoop(const std::string& file, const platform::Scratch& scratch, const std::string& original,
             const RegisterAsFound& before, const Options& options) {
    const std::string editor = EditorCommand();
    const std::string path = scratch.path;
    for (;;) {
        int status = 0;
        bool interrupted = false;
        if (const platform::Result code = platform::RunEditor(editor.c_str(), path.c_str(), status, interrupted)) {
            Message(Say("cannot run the editor '%1': %2", {editor, ErrorText(code)}));
            if (interrupted) return KeepWhatWasTyped(file, scratch, original, before.existed, options);
            Message(UnchangedWords(file, before.existed));
            return 1;
        }
        // A hang-up or a termination meanwhile, or an editor that was
        // killed: nothing is saved, and nothing typed is lost.
        if (status == -1) Message(Say("the editor '%1' was ended by a signal", {editor}));
        if (interrupted || status == -1) return KeepWhatWasTyped(file, scratch, original, before.existed, options);
        if (status != 0) {
            Message(NotRun(status) ? Say("the editor '%1' cannot be run", {editor})
                                   : Say("the editor '%1' ended with status %2", {editor, std::to_string(status)}));
            Message(UnchangedWords(file, before.existed));
            return 1;
        }
        std::string edited;
        if (const platform::Result code = ReadBack(scratch, edited)) {
            Message(path + ": " + ErrorText(code));
            // Gone, nothing is lost; anything else that cannot be read back
            // (grown past any register's text, a read refused) may be the
            // user's work, and is kept.
            if (code.code == platform::CodeFileNotFound) {
                Message(UnchangedWords(file, before.existed));
                return 1;
            }
            SayKept(file, path, before.existed, options);
            return -1;
        }
        if (edited == original) {
            Message(Say("%1: no changes made", {file}));
            return 0;
        }
        // From here on what is in the file is the user's: whatever ends
        // pracdat before it is saved keeps it, and says where.
        platform::KeepScratchOnEnd(KeptWords(file, path, before.existed, options).c_str());
        std::vector<TWorker> workers;
        std::vector<Problem> problems, warnings;
        if (ReadWorkers(edited, path, Format::Csv, options.charsets, LongNames::Refused, workers, problems, warnings)) {
            // An edit that leaves no worker empties a register that had
            // some only when --allow-empty says so or the user answers yes.
            const std::size_t had = before.existed && before.wasRegister ? before.content.records.size() : 0;
            if (workers.empty() && had > 0 && !options.allowEmpty) {
                bool yes = false;
                const std::string question = SayCount(
                    "%2: the edit leaves no worker (there was %1); save the register empty? (y/n) ",
                    "%2: the edit leaves no worker (there were %1); save the register empty? (y/n) ", had, {file});
                if (!Asked(question, file, path, before.existed, options, yes)) return -1;
                if (!yes) {
                    SayKept(file, path, before.existed, options);
                    return -1;
                }
            }
            Register found;
            RegisterAsFound context = before;
            context.found = &found;
            // A register that another program makes meanwhile is never replaced.
            int reason = 0;
            platform::StepBackOutcome kept;
            std::int32_t code = SaveRecords(file.c_str(), workers.data(), static_cast<std::int32_t>(workers.size()),
                                            StillAsBefore, &context, false, &reason, &kept);
            if (code == platform::CodeFileExists) code = CodeAppeared;
            if (code != 0) {
                Message(Say("%1: %2; nothing is saved, and the edit is kept in %3",
                            {file, ErrorText({code, reason}), path}));
                SayKept(file, path, before.existed, options);
                return -1;
            }
            if (!options.quiet) {
                // What changed, compared under the save's lock with what it replaced.
                const bool replacedRegister = before.existed && before.wasRegister;
                ReportChanges(file, replacedRegister ? found : Register{}, RegisterOf(workers), options.charsets,
                              options.verbose);
                ReportSaved(file, workers.size(), replacedRegister, before.content.records.size());
            }
            ReportStepBack(file, kept, false, options.quiet);
            return 0;
        }
        ReportProblems(path, problems);
        bool again = false;
        if (!Asked(Say("edit again? (y/n) "), file, path, before.existed, options, again)) return -1;
        if (!again) {
            // What was typed is the user's: kept, and named.
            SayKept(file, path, before.existed, options);
            return -1;
        }
    }
}

}  // namespace

int Edit(const Options& options) {
    const std::string file = RegisterOperand(options);
    if (!MaySaveTo(file, options)) return 1;
    Register content;
    const platform::Result read = ReadRegister(file, content);
    if (read != 0 && read != platform::CodeFileNotFound) {
        Message(file + ": " + ErrorText(read));
        return 1;
    }
    // The file the edit would replace is left alone when it plainly is no register.
    const std::string notRegister = read == 0 ? NotARegister(content, true) : "";
    if (!notRegister.empty() && !options.force) {
        Message(Say("%1: %2; --force replaces it", {file, notRegister}));
        Message(UnchangedWords(file, true));
        return 1;
    }
    const RegisterAsFound before{read == 0, content, notRegister.empty(), nullptr};  // one yet to be made starts empty
    std::string original;
    if (!ExportForUser(file, content, Format::Csv, CsvSeparator(options), options.charsets, false, true, original))
        return 1;
    platform::Scratch scratch;
    platform::Handle handle = platform::NoHandle;
    if (const platform::Result code = platform::CreateScratchFile(ScratchName(file).c_str(), scratch, handle)) {
        Message(Say("cannot make a file to edit: %1", {ErrorText(code)}));
        return 1;
    }
    const platform::Result written = WriteWholeFile(handle, original);
    const platform::Result closed = platform::CloseFile(handle);
    if (written != 0 || closed != 0) {
        Message(std::string(scratch.path) + ": " + ErrorText(written != 0 ? written : closed));
        platform::ReleaseScratch(scratch, false);
        return 1;
    }
    int status = 1;
    try {
        status = EditLoop(file, scratch, original, before, options);
    } catch (...) {
        // What cannot be finished is kept: it may be the user's.
        platform::ReleaseScratch(scratch, true);
        platform::LetSignalsIn();
        throw;
    }
    platform::ReleaseScratch(scratch, status < 0);
    // What waited ends pracdat now, as it would have, with the edit saved or kept.
    platform::LetSignalsIn();
    return status < 0 ? 1 : status;
}

}  // namespace pracdat

#include <algorithm>
#include <new>
#include <string>

#include "platform/platform.h"
#include "pracdat/changes.h"
#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/detect.h"
#include "pracdat/findings.h"
#include "pracdat/json.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/text.h"
#include "pracdat/words.h"
#include "register/records.h"

namespace pracdat {

using namespace roster;

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool BeyondAscii(const std::vector<TWorker>& workers) {
    for (const std::string& name : NamesOf(workers))
        for (const char c : name)
            if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// What the save finds of the register it replaces, under its lock, and
// whether it may go ahead: a file that is plainly no register is left
// alone, a register with workers is emptied only when asked, and names
// keep the register's set.
struct Replacing {
    const Options& options;
    std::size_t saving;  // the workers of the new register
    std::string writes;  // the set the new names are in
    bool watchSet;       // new names beyond ASCII, in a set no option named
    bool existed = false;
    int reason = 0;       // the system's, for a save that failed
    std::size_t had = 0;  // the old register's workers, as prac loads them
    std::string notRegister;
    NamesVerdict names{};
    Register old;  // the register replaced, for what changes
};

// The register found, `existed` or not: 0, or why it may not be replaced.
std::int32_t Refusal(Replacing& replacing, const Register& old, bool existed) {
    replacing.existed = existed;
    if (!existed) return 0;
    replacing.had = old.records.size();
    replacing.notRegister = NotARegister(old, true);
    if (!replacing.notRegister.empty() && !replacing.options.force) return CodeNotARegister;
    // In place of a file that was no register, every worker is new.
    if (replacing.notRegister.empty()) replacing.old = old;
    if (replacing.saving == 0 && replacing.had > 0 && !replacing.options.allowEmpty) return CodeEmptying;
    if (!replacing.watchSet) return 0;
    replacing.names = JudgeNames(NamesOf(old.records), replacing.writes);
    return replacing.names.kind != NamesVerdict::Fine ? CodeCharsetChange : 0;
}

std::int32_t MayReplace(const platform::Save& save, void* context) {
    Replacing& replacing = *static_cast<Replacing*>(context);
    // Nothing may leave a save through here but a code: it is given up.
    try {
        Register old;
        bool existed = false;
        if (const std::int32_t code = ReadReplacedRegister(save, old, existed)) return code;
        return Refusal(replacing, old, existed);
    } catch (const std::bad_alloc&) {
        return platform::CodeNotEnoughMemory;
    }
}

// The register a dry run would replace, read as a save would find it.
platform::Result WouldReplace(const std::string& target, Replacing& replacing) {
    Register old;
    // "-" names a file here, never standard input.
    const platform::Result read = ReadRegister(target == "-" ? "./-" : target, old);
    if (read == platform::CodeFileNotFound) return Refusal(replacing, old, false);
    if (read != 0) return read;
    // A save writes a device as it is, and reads nothing of it.
    if (old.device) old = Register{};
    return Refusal(replacing, old, true);
}

// Why the save did not go ahead, in words.
void SayWhyNotSaved(const std::string& target, const std::string& input, platform::Result refusal,
                    const Replacing& replacing) {
    const std::int32_t code = refusal.code;
    switch (code) {
    case CodeNotARegister: Message(Say("%1: %2; --force replaces it", {target, replacing.notRegister})); break;
    case CodeEmptying:
        Message(
            SayCount("%2: there is no worker in the input, and this would empty a register of %1 worker; "
                     "--allow-empty empties it",
                     "%2: there is no worker in the input, and this would empty a register of %1 workers; "
                     "--allow-empty empties it",
                     replacing.had, {target}));
        break;
    case CodeCharsetChange:
        if (replacing.names.guess.empty()) {
            Message(
                Say("%1: its names are not %2 text, and this would save names in %2: name the register's "
                    "set with --encoding to keep it, or give --encoding=%2 to make the register %2",
                    {target, replacing.writes}));
        } else {
            Message(
                Say("%1: its names are in %2, and this would save names in %3: --encoding=%2 keeps the "
                    "register's set, --encoding=%3 makes the register %3",
                    {target, replacing.names.guess, replacing.writes}));
        }
        break;
    default: Message(target + ": " + ErrorText(refusal));
    }
    if (code == CodeAppeared)
        Message(input == "-" ? Say("nothing is saved") : Say("nothing is saved; the input stays in %1", {input}));
    else if (code == CodeNotARegister || code == CodeEmptying || code == CodeCharsetChange)
        Message(UnchangedWords(target, true));
}

}  // namespace

Format FormatOf(const std::string& name, const std::string& text, const std::optional<Format>& given) {
    if (given) return *given;
    if (EndsWith(name, ".json") || EndsWith(name, ".JSON")) return Format::Json;
    if (EndsWith(name, ".csv") || EndsWith(name, ".CSV")) return Format::Csv;
    const std::size_t start = Utf8MarkLength(text);
    const std::size_t first = text.find_first_not_of(" \t\r\n", start);
    return first != std::string::npos && (text[first] == '[' || text[first] == '{') ? Format::Json : Format::Csv;
}

bool ReadWorkers(const std::string& bytes, const std::string& name, const std::optional<Format>& format,
                 const Charsets& charsets, LongNames longNames, std::vector<TWorker>& workers,
                 std::vector<Problem>& problems, std::vector<Problem>& warnings) {
    // The format by the bytes picks the text's encoding (UTF-16 tells
    // itself by its mark); the text then shows it for certain.
    InputText input;
    if (!DecodeInput(bytes, ForFormat(charsets, FormatOf(name, bytes, format)), input, problems)) return false;
    if (!input.setAside.empty()) warnings.push_back({1, "", ReadAsUtf8Words(input)});
    Reading reading;
    reading.format = FormatOf(name, input.text, format);
    reading.utf8 = input.utf8;
    reading.charset = input.charset;
    reading.longNames = longNames;
    std::vector<Row> rows;
    if (reading.format == Format::Csv) {
        ReadCsv(input.text, rows, problems, reading.separator);
    } else {
        ReadJson(input.text, rows, problems);
    }
    RowsToWorkers(rows, reading, charsets, workers, problems, warnings);
    // In the order of the text: by line, and on one line by worker.
    const auto byLine = [](const Problem& a, const Problem& b) {
        return a.line != b.line ? a.line < b.line : a.worker < b.worker;
    };
    std::stable_sort(problems.begin(), problems.end(), byLine);
    std::stable_sort(warnings.begin(), warnings.end(), byLine);
    return problems.empty();
}

void ReportProblems(const std::string& input, const std::vector<Problem>& problems) {
    // A few dozen say what is wrong; a wrong file would list thousands.
    constexpr std::size_t MostShown = 30;
    for (std::size_t k = 0; k < problems.size() && k < MostShown; ++k) {
        const Problem& problem = problems[k];
        Error(input + ":" + std::to_string(problem.line) + ": " + (problem.field.empty() ? "" : problem.field + ": ") +
              problem.what + "\n");
    }
    if (problems.size() > MostShown)
        Message(SayCount("%2: and %1 more problem", "%2: and %1 more problems", problems.size() - MostShown, {input}));
}

void ReportSaved(const std::string& file, std::size_t saved, bool existed, std::size_t had) {
    Message(existed ? SayCount("%2: saved %1 worker (before: %3)", "%2: saved %1 workers (before: %3)", saved,
                               {file, std::to_string(had)})
                    : SayCount("%2: saved %1 worker (a new register)", "%2: saved %1 workers (a new register)", saved,
                               {file}));
}

void ReportWouldSave(const std::string& file, std::size_t saved, bool existed, std::size_t had) {
    Message(existed ? SayCount("%2: would save %1 worker (before: %3); nothing is saved",
                               "%2: would save %1 workers (before: %3); nothing is saved", saved,
                               {file, std::to_string(had)})
                    : SayCount("%2: would save %1 worker (a new register); nothing is saved",
                               "%2: would save %1 workers (a new register); nothing is saved", saved, {file}));
}

std::string UnchangedWords(const std::string& file, bool existed) {
    return existed ? Say("%1 is unchanged", {file}) : Say("nothing is saved");
}

bool Exists(const std::string& file) {
    platform::Handle handle = platform::NoHandle;
    platform::FileKind kind{};
    const std::int32_t code = platform::OpenFileForReading(file.c_str(), false, handle, kind);
    if (code == 0) platform::CloseFile(handle);
    return code != platform::CodeFileNotFound;
}

int Import(const Options& options) {
    const std::string input = options.operands.empty() ? "-" : options.operands[0];
    const std::string target = options.to.value_or(WorkerFileName);
    if (!MaySaveTo(target, options)) return 1;
    std::vector<TWorker> workers;
    std::vector<Problem> problems, warnings;
    try {
        std::string bytes;
        if (const platform::Result code = ReadText(input, bytes)) {
            Message(Shown(input) + ": " + ErrorText(code));
            Message(UnchangedWords(target, Exists(target)));
            return 1;
        }
        const LongNames longNames = options.cutNames ? LongNames::Cut : LongNames::RefusedSayingCut;
        if (!ReadWorkers(bytes, input, options.format, options.charsets, longNames, workers, problems, warnings)) {
            ReportProblems(Shown(input), problems);
            Message(UnchangedWords(target, Exists(target)));
            return 1;
        }
    } catch (const std::bad_alloc&) {
        Message(Shown(input) + ": " + ErrorText(platform::CodeNotEnoughMemory));
        Message(UnchangedWords(target, Exists(target)));
        return 1;
    }
    ReportProblems(Shown(input), warnings);
    // A register keeps its character set unless --encoding says otherwise:
    // names in two sets read wrong on one side or the other.
    Replacing replacing{options,
                        workers.size(),
                        RegisterCharset(options.charsets),
                        !options.charsets.Converting() && BeyondAscii(workers),
                        false,
                        0,
                        0,
                        "",
                        {},
                        {}};
    platform::StepBackOutcome kept;
    if (options.dryRun) {
        if (const platform::Result code = WouldReplace(target, replacing)) {
            SayWhyNotSaved(target, input, code, replacing);
            return 1;
        }
    } else {
        // A register that another program makes meanwhile is never replaced.
        std::int32_t code = SaveRecords(target.c_str(), workers.data(), static_cast<std::int32_t>(workers.size()),
                                        MayReplace, &replacing, false, &replacing.reason, &kept);
        if (code == platform::CodeFileExists) code = CodeAppeared;
        // A save's failure carries the save's reason for it.
        if (code != 0) {
            SayWhyNotSaved(target, input, {code, replacing.reason}, replacing);
            return 1;
        }
    }
    if (!options.quiet) {
        // What changed, compared under the save's lock with what it replaced.
        ReportChanges(target, replacing.old, RegisterOf(workers), options.charsets, options.verbose);
        // In place of a file that was no register, the register is new.
        const bool replacedRegister = replacing.existed && replacing.notRegister.empty();
        if (options.dryRun)
            ReportWouldSave(target, workers.size(), replacedRegister, replacing.had);
        else
            ReportSaved(target, workers.size(), replacedRegister, replacing.had);
    }
    ReportStepBack(target, kept, false, options.quiet);
    return 0;
}

}  // namespace pracdat

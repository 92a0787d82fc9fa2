#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/detect.h"
#include "pracdat/json.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/text.h"
#include "pracdat/words.h"
#include "register/records.h"

namespace pracdat {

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

// The register's names as the save finds them under its lock, judged in
// the set the new ones are written in.
struct SameSet {
    std::string writes;
    NamesVerdict found;
};

std::int32_t KeepsTheSet(const platform::Save& save, void* context) {
    SameSet& same = *static_cast<SameSet*>(context);
    std::string head(MaxWorkers * RecordSize, '\0');
    std::uint32_t delivered = 0;
    std::uint64_t size = 0;
    bool existed = false;
    if (const std::int32_t code =
            platform::ReadReplaced(save, head.data(), static_cast<std::uint32_t>(head.size()), delivered, size, existed))
        return code;
    head.resize(delivered);
    same.found = JudgeNames(NamesOf(RecordsOf(head)), same.writes);
    return existed && same.found.kind != NamesVerdict::Fine ? CodeCharsetChange : 0;
}

}  // namespace

Format FormatOf(const std::string& name, const std::string& text, const std::optional<Format>& given) {
    if (given) return *given;
    if (EndsWith(name, ".json") || EndsWith(name, ".JSON")) return Format::Json;
    if (EndsWith(name, ".csv") || EndsWith(name, ".CSV")) return Format::Csv;
    const std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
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
    Reading reading;
    reading.format = FormatOf(name, input.text, format);
    reading.utf8 = input.utf8;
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
    for (const Problem& problem : problems) {
        Error(input + ":" + std::to_string(problem.line) + ": " + (problem.field.empty() ? "" : problem.field + ": ") +
              problem.what + "\n");
    }
}

int Import(const Options& options) {
    const std::string input = options.operands.empty() ? "-" : options.operands[0];
    const std::string target = options.to.value_or(WorkerFileName);
    std::string bytes;
    if (const std::int32_t code = ReadText(input, bytes)) {
        Message(input + ": " + ErrorText(code));
        return 1;
    }
    std::vector<TWorker> workers;
    std::vector<Problem> problems, warnings;
    const LongNames longNames = options.cutNames ? LongNames::Cut : LongNames::RefusedSayingCut;
    if (!ReadWorkers(bytes, input, options.format, options.charsets, longNames, workers, problems, warnings)) {
        ReportProblems(input, problems);
        Message(Say("%1 is unchanged", {target}));
        return 1;
    }
    ReportProblems(input, warnings);
    // A register keeps its character set unless --encoding says otherwise:
    // names in two sets read wrong on one side or the other.
    SameSet same{RegisterCharset(options.charsets), {}};
    const bool watched = !options.charsets.Converting() && BeyondAscii(workers);
    // A register that another program makes meanwhile is never replaced.
    std::int32_t code = SaveRecords(target.c_str(), workers.data(), static_cast<std::int32_t>(workers.size()),
                                    watched ? KeepsTheSet : nullptr, &same, false);
    if (code == platform::CodeFileExists) code = CodeAppeared;
    if (code != 0) {
        if (code != CodeCharsetChange) {
            Message(target + ": " + ErrorText(code));
        } else if (same.found.guess.empty()) {
            Message(Say("%1: its names are not %2 text, and this would save names in %2: name the register's "
                        "set with --encoding to keep it, or give --encoding=%2 to make the register %2",
                        {target, same.writes}));
        } else {
            Message(Say("%1: its names are in %2, and this would save names in %3: --encoding=%2 keeps the "
                        "register's set, --encoding=%3 makes the register %3",
                        {target, same.found.guess, same.writes}));
        }
        if (code == CodeCharsetChange) Message(Say("%1 is unchanged", {target}));
        if (code == CodeAppeared)
            Message(input == "-" ? Say("nothing is saved") : Say("nothing is saved; the input stays in %1", {input}));
        return 1;
    }
    return 0;
}

}  // namespace pracdat

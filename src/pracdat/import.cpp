#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/json.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "register/records.h"

namespace pracdat {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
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

bool ReadWorkers(const std::string& text, Format format, const Charsets& charsets, std::vector<TWorker>& workers,
                 std::vector<Problem>& problems) {
    std::vector<Row> rows;
    if (format == Format::Csv) {
        ReadCsv(text, rows, problems);
    } else {
        ReadJson(text, rows, problems);
    }
    RowsToWorkers(rows, format, charsets, workers, problems);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    return problems.empty();
}

void ReportProblems(const std::string& input, const std::vector<Problem>& problems) {
    for (const Problem& problem : problems) {
        const std::string line = input + ":" + std::to_string(problem.line) + ": " + problem.field + ": " +
                                 problem.what + "\n";
        platform::WriteStandardError(line.data(), static_cast<std::uint32_t>(line.size()));
    }
}

int Import(const Options& options) {
    const std::string input = options.operands.empty() ? "-" : options.operands[0];
    const std::string target = options.to.value_or(WorkerFileName);
    std::string text;
    if (const std::int32_t code = ReadText(input, text)) {
        Message(input + ": " + ErrorText(code));
        return 1;
    }
    std::vector<TWorker> workers;
    std::vector<Problem> problems;
    if (!ReadWorkers(text, FormatOf(input, text, options.format), options.charsets, workers, problems)) {
        ReportProblems(input, problems);
        Message(target + " is unchanged");
        return 1;
    }
    if (const std::int32_t code =
            SaveRecords(target.c_str(), workers.data(), static_cast<std::int32_t>(workers.size()))) {
        Message(target + ": " + ErrorText(code));
        return 1;
    }
    return 0;
}

}  // namespace pracdat

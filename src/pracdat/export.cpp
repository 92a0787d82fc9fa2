#include <string>

#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/findings.h"
#include "pracdat/json.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"

namespace pracdat {

namespace {

std::string NameOf(const TWorker& worker) {
    return std::string(reinterpret_cast<const char*>(worker.Name.Chars),
                       static_cast<std::size_t>(UsableNameLength(worker.Name)));
}

}  // namespace

bool ExportText(const Register& content, Format format, char separator, const Charsets& charsets,
                std::string& text, std::vector<Problem>& problems) {
    const std::size_t loaded = LoadedCount(content);
    if (format == Format::Csv) {
        text = CsvHeader(separator);
        for (std::size_t i = 0; i < loaded; ++i) {
            const TWorker& worker = content.records[i];
            std::string name;
            if (!NameToLocale(charsets, NameOf(worker), name))
                problems.push_back({i + 1, "name", "not text in " + charsets.register_ +
                                                       " that the locale's character set can show"});
            text += CsvLine(name, worker.Age, worker.Salary, separator);
        }
        return problems.empty();
    }
    std::vector<JsonWorker> workers;
    for (std::size_t i = 0; i < loaded; ++i) {
        const TWorker& worker = content.records[i];
        std::vector<std::uint32_t> points;
        const bool isText = NameToCodePoints(charsets, NameOf(worker), points);
        workers.push_back({isText, isText ? EncodeUtf8(points) : NameOf(worker), worker.Age, worker.Salary});
    }
    text = WriteJson(workers);
    return true;
}

int Export(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    if (const std::int32_t code = ReadRegister(file, content)) {
        Message(file + ": " + SystemErrorText(code));
        return 1;
    }
    const std::size_t findings = FindingsOf(content).size();
    if (findings != 0)
        Message(file + ": 'pracdat check' finds " + std::to_string(findings) +
                (findings == 1 ? " thing" : " things") + " prac would not write; the export holds what prac loads");
    std::string text;
    std::vector<Problem> problems;
    if (!ExportText(content, options.format.value_or(Format::Csv), options.separator.value_or(','),
                    options.charsets, text, problems)) {
        for (const Problem& problem : problems)
            Message(file + ": record " + std::to_string(problem.line) + ": " + problem.field + ": " + problem.what);
        return 1;
    }
    return WriteOut(text) ? 0 : 1;
}

}  // namespace pracdat

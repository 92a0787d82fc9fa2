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
    const std::size_t loaded = content.records.size();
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

bool ReadRegisterOf(const std::string& file, Register& content) {
    const std::int32_t read = ReadRegister(file, content);
    if (read == 0) return true;
    Message(file + ": " + ErrorText(read));
    return false;
}

bool ExportForUser(const std::string& file, const Register& content, Format format, char separator,
                   const Charsets& charsets, const char* holder, std::string& text) {
    const std::size_t findings = FindingsOf(content).size();
    if (findings != 0)
        Message(file + ": 'pracdat check' finds " + std::to_string(findings) +
                (findings == 1 ? " thing" : " things") + " prac would not write; " + holder +
                " holds what prac loads");
    std::vector<Problem> problems;
    if (ExportText(content, format, separator, charsets, text, problems)) return true;
    for (const Problem& problem : problems)
        Message(file + ": record " + std::to_string(problem.line) + ": " + problem.field + ": " + problem.what);
    return false;
}

int Export(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    std::string text;
    if (!ReadRegisterOf(file, content) ||
        !ExportForUser(file, content, options.format.value_or(Format::Csv), options.separator.value_or(','),
                       options.charsets, "the export", text))
        return 1;
    return WriteOut(text) ? 0 : 1;
}

}  // namespace pracdat

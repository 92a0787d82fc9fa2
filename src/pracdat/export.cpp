/*
 * Turns a loaded register into CSV or JSON text in the output's encoding and writes it out for the
 * export command. Control runs from Export through ReadRegisterOf, which fills the register, to
 * ExportForUser, which reports the findings, judges whether the names read right, and only then
 * has ExportText build the text. A step that refuses says why in a message and returns failure,
 * and nothing is written before the whole text stands.
 */
#include <string>

#include "pracdat/commands.h"
#include "pracdat/csv.h"
#include "pracdat/detect.h"
#include "pracdat/findings.h"
#include "pracdat/json.h"
#include "pracdat/output.h"
#include "pracdat/register_file.h"
#include "pracdat/text.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace roster;

namespace {

// A problem of a name that is text but not in the output's encoding.
bool Unencodable(std::size_t record, const std::string& utf8, const Charsets& charsets,
                 std::vector<Problem>& problems) {
    if (Encodable(utf8, charsets)) return false;
    problems.push_back({record, "name", Say("has characters that %1 lacks", {OutputCharset(charsets)})});
    return true;
}

}  // namespace

// `problems` has to come in empty: the checks after the loops ask whether it holds anything, not
// whether it grew. Both loops run on past a bad name, so one call gathers the problems of all
// records, numbered from 1.
bool ExportText(const Register& content, Format format, char separator, const Charsets& given, bool bom,
                std::string& text, std::vector<Problem>& problems) {
    const Charsets charsets = ForFormat(given, format);
    const std::size_t loaded = content.records.size();
    std::string written;
    if (format == Format::Csv) {
        // UTF-8, to be put in the text's encoding; in the C locale, bytes.
        const bool utf8 = OutputIsText(charsets);
        written = CsvHeader(separator);
        for (std::size_t i = 0; i < loaded; ++i) {
            const TWorker& worker = content.records[i];
            std::string name;
            if (!NameToText(charsets, NameOf(worker), utf8, name)) {
                problems.push_back({i + 1, "name",
                                    Say("not text in %1; name the register's character set with --encoding, or "
                                        "export JSON, which keeps any bytes",
                                        {RegisterCharset(charsets)})});
            } else if (utf8) {
                Unencodable(i + 1, name, charsets, problems);
            }
            // A record with a problem still adds its line, but the check after the loop returns
            // before that text can reach the caller.
            written += CsvLine(name, worker.Age, worker.Salary, separator);
        }
        if (!problems.empty()) return false;
    } else {
        std::vector<JsonWorker> workers;
        for (std::size_t i = 0; i < loaded; ++i) {
            const TWorker& worker = content.records[i];
            std::vector<std::uint32_t> points;
            const bool isText = NameToCodePoints(charsets, NameOf(worker), points);
            if (isText && OutputIsText(charsets)) Unencodable(i + 1, EncodeUtf8(points), charsets, problems);
            // A name that is no text in its set goes out as its own bytes, with the flag false, so
            // it is no problem here as it is in CSV.
            workers.push_back({isText, isText ? EncodeUtf8(points) : NameOf(worker), worker.Age, worker.Salary});
        }
        if (!problems.empty()) return false;
        written = WriteJson(workers);
    }
    return EncodeOutput(written, charsets, bom, text, problems);
}

// Returns 0 when the content can be used, 1 when it does not look like a register, 2 when it could
// not be read. `force` overrides only the 1. The check is the lenient one, so a size that is no
// multiple of a record, or a length byte above the limit, passes here and is left to FindingsOf.
int ReadRegisterOf(const std::string& file, bool force, Register& content) {
    const platform::Result read = ReadRegister(file, content);
    if (read != 0) {
        Message(Shown(file) + ": " + ErrorText(read));
        return 2;
    }
    const std::string why = NotARegister(content, false);
    if (why.empty() || force) return 0;
    Message(Say("%1: %2 (--force takes it all the same)", {Shown(file), why}));
    return 1;
}

void ReportFindings(const std::string& file, std::size_t findings, bool edit) {
    if (findings == 0) return;
    // The count fills %1 and picks the singular or plural sentence, so the list's first entry, the
    // file, is %2.
    Message(edit ? SayCount("%2: 'pracdat check' finds %1 thing prac would not write; a saved edit holds what "
                            "prac loads",
                            "%2: 'pracdat check' finds %1 things prac would not write; a saved edit holds what "
                            "prac loads",
                            findings, {file})
                 : SayCount("%2: 'pracdat check' finds %1 thing prac would not write; the export holds what prac "
                            "loads",
                            "%2: 'pracdat check' finds %1 things prac would not write; the export holds what prac "
                            "loads",
                            findings, {file}));
}

bool ExportForUser(const std::string& file, const Register& content, Format format, char separator,
                   const Charsets& charsets, bool bom, bool edit, std::string& text) {
    // Told before the names are judged, so the user sees the findings even when the export is then
    // refused.
    ReportFindings(file, FindingsOf(content).size(), edit);
    // Wrong letters are never written: names that are no text in their set
    // (JSON keeps those as bytes, unless they plainly are text in another),
    // or that plainly read right only in another, unless --encoding says so.
    const NamesVerdict verdict = JudgeNames(NamesOf(content.records), RegisterCharset(charsets));
    // With a guess at another set there is a better way than raw bytes: refusing lets the user
    // name that set and get letters.
    const bool keptAsBytes = format == Format::Json && verdict.guess.empty();
    if (verdict.kind == NamesVerdict::NotText && !keptAsBytes) {
        Message(VerdictWords(file, verdict));
        return false;
    }
    if (verdict.kind == NamesVerdict::ReadsWrong && !charsets.Converting()) {
        Message(
            Say("%1: the names read as %2 look wrong; they look like %3: try --encoding=%3, or "
                "--encoding=%2 to write them as %2 all the same",
                {file, verdict.assumed, verdict.guess}));
        return false;
    }
    // Only a converting charset gets this far with such a verdict: the user chose the set, so it
    // is a warning and the export goes on.
    if (verdict.kind == NamesVerdict::ReadsWrong) Message(VerdictWords(file, verdict));
    std::vector<Problem> problems;
    if (ExportText(content, format, separator, charsets, bom, text, problems)) return true;
    for (const Problem& problem : problems)
        Message(
            RecordLine(file, problem.line, problem.field.empty() ? problem.what : problem.field + ": " + problem.what));
    return false;
}

int Export(const Options& options) {
    const std::string file = RegisterOperand(options);
    Register content;
    std::string text;
    const char separator = CsvSeparator(options);
    // The read fills the content that ExportForUser takes; || keeps that order and skips the
    // export after a failed read.
    if (ReadRegisterOf(file, options.force, content) != 0 ||
        !ExportForUser(Shown(file), content, options.format.value_or(Format::Csv), separator, options.charsets,
                       options.bom, false, text))
        return 1;
    const Format format = options.format.value_or(Format::Csv);
    // ExportText encodes by ForFormat of the same charsets and format; a different pair here would
    // name a set the text is not in.
    return WriteOutIn(text, OutputCharset(ForFormat(options.charsets, format))) ? 0 : 1;
}

}  // namespace pracdat

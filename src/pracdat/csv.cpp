#include "pracdat/csv.h"

#include <algorithm>

#include "numeric/number_forms.h"
#include "pracdat/text.h"
#include "pracdat/words.h"

namespace pracdat {

namespace {

std::string Quoted(const std::string& field, char separator) {
    const bool plain = field.find_first_of(std::string("\"\r\n") + separator) == std::string::npos &&
                       (field.empty() || (field.front() != ' ' && field.back() != ' '));
    if (plain) return field;
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// A spreadsheet takes a cell that begins with one of these for a formula
// (some trim a leading tab or CR first), and a leading apostrophe for text.
bool FormulaLead(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

// The apostrophes before a formula's lead, when there is one: how many a
// name opens with; npos when no lead follows them.
std::size_t ApostrophesBeforeLead(const std::string& name) {
    const std::size_t apostrophes = name.find_first_not_of('\'');
    return apostrophes != std::string::npos && FormulaLead(name[apostrophes]) ? apostrophes : std::string::npos;
}

}  // namespace

std::string AsCell(const std::string& name) {
    return ApostrophesBeforeLead(name) == std::string::npos ? name : "'" + name;
}

std::string FromCell(const std::string& cell) {
    const std::size_t apostrophes = ApostrophesBeforeLead(cell);
    return apostrophes != std::string::npos && apostrophes > 0 ? cell.substr(1) : cell;
}

std::string CsvHeader(char separator) { return std::string("name") + separator + "age" + separator + "salary\r\n"; }

std::string CsvLine(const std::string& name, std::int32_t age, double salary, char separator) {
    return Quoted(AsCell(name), separator) + separator + std::to_string(age) + separator +
           SalaryText(salary, separator == ';' ? ',' : '.') + "\r\n";
}

namespace {

struct Record {
    std::size_t line;
    std::vector<std::string> fields;
    bool empty;  // nothing at all on the line
};

// The text split into records, field by field; the first quote that never
// closes, or text right after a closing quote, ends it.
class Splitter {
public:
    Splitter(const std::string& text, std::size_t start, char separator, std::vector<Problem>& problems)
        : text_(text), separator_(separator), problems_(problems), at_(start) {}

    bool Records(std::vector<Record>& records) {
        while (at_ < text_.size()) {
            Record record{line_, {}, true};
            if (!Fields(record)) return false;
            if (!(record.empty && record.fields.size() == 1 && record.fields[0].empty())) records.push_back(record);
        }
        return true;
    }

private:
    // A line ends at LF or CR LF; a lone CR is text.
    bool AtLineEnd() const {
        return at_ >= text_.size() || text_[at_] == '\n' ||
               (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n');
    }

    // One record's fields, up to and past the end of its line.
    bool Fields(Record& record) {
        std::string field;
        bool quotedField = false;
        for (;;) {
            if (at_ < text_.size() && text_[at_] == '"' && field.empty() && !quotedField) {
                record.empty = false;
                quotedField = true;
                if (!QuotedField(field)) return false;
                continue;
            }
            if (AtLineEnd()) {
                record.fields.push_back(field);
                if (at_ < text_.size()) at_ += text_[at_] == '\r' ? 2 : 1;
                ++line_;
                return true;
            }
            record.empty = false;
            if (text_[at_] == separator_) {
                record.fields.push_back(field);
                field.clear();
                quotedField = false;
            } else {
                field += text_[at_];
            }
            ++at_;
        }
    }

    // A field in quotes, from its opening quote: its text ("" a quote, line
    // ends kept), and the field's end right after the closing quote.
    bool QuotedField(std::string& field) {
        const std::size_t opened = line_;
        for (++at_;; ++at_) {
            if (at_ >= text_.size()) {
                problems_.push_back({opened, "", Say("quotes opened here are never closed")});
                return false;
            }
            if (text_[at_] == '"') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    field += '"';
                    ++at_;
                    continue;
                }
                ++at_;
                break;
            }
            if (text_[at_] == '\n') ++line_;
            field += text_[at_];
        }
        if (!AtLineEnd() && text_[at_] != separator_) {
            problems_.push_back({line_, "", Say("text after a closing quote")});
            return false;
        }
        return true;
    }

    const std::string& text_;
    const char separator_;
    std::vector<Problem>& problems_;
    std::size_t at_;
    std::size_t line_ = 1;
};

}  // namespace

std::vector<std::vector<std::string>> HeaderWords() {
    // Czech is read everywhere, with its diacritics and without them (as
    // prac's own dialogue writes them): Czech registers travel.
    std::vector<std::vector<std::string>> headers{
        {"name", "age", "salary"}, {"jm\xC3\xA9no", "v\xC4\x9Bk", "plat"}, {"jmeno", "vek", "plat"}};
    // TRANSLATORS: the three words of a CSV header in your language, as a
    // spreadsheet user would head the columns, with commas between them.
    const std::string own = Say("name,age,salary");
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= own.size();) {
        const std::size_t comma = std::min(own.find(',', at), own.size());
        words.push_back(Lower(Trimmed(own.substr(at, comma - at))));
        at = comma + 1;
    }
    if (words.size() == 3 && std::find(headers.begin(), headers.end(), words) == headers.end())
        headers.push_back(words);
    return headers;
}

namespace {

// A header's cell as UTF-8 in lower case, each way it may read: bytes
// that are no UTF-8 (text in no named set, in the C locale) as each Czech
// code page.
std::vector<std::string> HeaderCellReadings(const std::string& field) {
    const std::string cell = Lower(Trimmed(field));
    std::vector<std::uint32_t> points;
    std::vector<std::string> readings;
    if (DecodeUtf8(cell, points)) {
        readings.push_back(cell);
    } else {
        std::string utf8;
        for (const char* charset : {"CP1250", "CP852"})
            if (ToUtf8(charset, cell, utf8)) readings.push_back(utf8);
    }
    // The capitals of the Czech header's letters: É, Ě.
    for (std::string& reading : readings)
        for (const auto& [upper, lower] : {std::pair{"\xC3\x89", "\xC3\xA9"}, std::pair{"\xC4\x9A", "\xC4\x9B"}})
            for (std::size_t at = reading.find(upper); at != std::string::npos; at = reading.find(upper, at))
                reading.replace(at, 2, lower);
    return readings;
}

bool Blank(const std::string& field) { return Trimmed(field).empty(); }

bool AllBlank(const std::vector<std::string>& fields) { return std::all_of(fields.begin(), fields.end(), Blank); }

// A header's three words followed by empty columns, as a spreadsheet saves
// the header of a file in which it split some salary in two.
bool SplitHeader(const std::vector<std::string>& fields) {
    return fields.size() > 3 && IsHeader({fields[0], fields[1], fields[2]}) &&
           AllBlank(std::vector<std::string>(fields.begin() + 3, fields.end()));
}

bool Digits(const std::string& text, bool signAllowed) {
    const std::string trimmed = Trimmed(text);
    const std::size_t start = signAllowed && !trimmed.empty() && (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
    return trimmed.size() > start &&
           std::all_of(trimmed.begin() + static_cast<std::ptrdiff_t>(start), trimmed.end(), IsDigit);
}

// A row of four cells whose last two are a salary cut at its decimal comma:
// "25000" and "5" from "25000,5", when a spreadsheet took ',' for a separator.
// The age before them is whole: a name cut at its comma is another matter.
bool SplitSalary(const std::vector<std::string>& fields) {
    return fields.size() == 4 && Digits(fields[1], true) && Digits(fields[2], true) && Digits(fields[3], false);
}

std::string SplitRemedy() {
    return Say(
        "open the original CSV in the spreadsheet with ';' alone as the separator, not ',' too, and save it "
        "again");
}

}  // namespace

bool IsHeader(const std::vector<std::string>& fields) {
    if (fields.size() != 3) return false;
    const std::vector<std::vector<std::string>> headers = HeaderWords();
    for (const std::vector<std::string>& words : headers) {
        bool matches = true;
        for (std::size_t i = 0; i < 3 && matches; ++i) {
            const std::vector<std::string> readings = HeaderCellReadings(fields[i]);
            matches = std::find(readings.begin(), readings.end(), words[i]) != readings.end();
        }
        if (matches) return true;
    }
    return false;
}

bool ReadCsv(const std::string& text, std::vector<Row>& rows, std::vector<Problem>& problems, char& separator) {
    const std::size_t start = Utf8MarkLength(text);
    const std::string firstLine = text.substr(start, text.find('\n', start) - start);
    separator = firstLine.find(';') != std::string::npos ? ';' : firstLine.find('\t') != std::string::npos ? '\t' : ',';
    std::vector<Record> records;
    // The records before a broken one are still read, for their own problems.
    bool whole = Splitter(text, start, separator, problems).Records(records);
    const bool splitHeader = !records.empty() && SplitHeader(records[0].fields);
    if (records.empty() || !(IsHeader(records[0].fields) || splitHeader)) {
        std::string others;
        for (const std::vector<std::string>& words : HeaderWords())
            if (words[0] != "name" && words[0] != "jmeno")
                others += (others.empty() ? "" : ", ") + words[0] + "," + words[1] + "," + words[2];
        problems.push_back({records.empty() ? 1 : records[0].line, Say("header"),
                            Say("expected name,age,salary or %1 (or with ';' or tabs between)", {others})});
        return false;
    }
    if (splitHeader) {
        problems.push_back({records[0].line, Say("header"),
                            Say("empty columns after the third: the salaries seem split at their decimal comma; %1",
                                {SplitRemedy()})});
        whole = false;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        std::vector<std::string> fields = record.fields;
        if (AllBlank(fields)) {
            problems.push_back({record.line, "", Say("an emptied row: every cell is empty; delete the row itself")});
            whole = false;
            continue;
        }
        if (SplitSalary(fields)) {
            problems.push_back({record.line, FieldWords("salary"),
                                Say("seems split at its decimal comma into '%1' and '%2'; %3",
                                    {Trimmed(fields[2]), Trimmed(fields[3]), SplitRemedy()})});
            whole = false;
            continue;
        }
        // Beside a split header, a whole salary leaves its fourth cell empty.
        if (splitHeader && fields.size() > 3 && AllBlank(std::vector<std::string>(fields.begin() + 3, fields.end())))
            fields.resize(3);
        if (fields.size() != 3) {
            problems.push_back({record.line, "",
                                SayCount("the row has %1 field; 3 are expected",
                                         "the row has %1 fields; 3 are expected", fields.size())});
            whole = false;
            continue;
        }
        Row row;
        row.line = record.line;
        row.name = {true, true, FromCell(fields[0])};
        row.age = {true, true, fields[1]};
        row.salary = {true, true, fields[2]};
        rows.push_back(row);
    }
    return whole;
}

}  // namespace pracdat

#include "pracdat/csv.h"

#include <algorithm>

#include "numeric/number_forms.h"
#include "pracdat/strings.h"
#include "pracdat/text.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace numeric;
using namespace roster;

namespace {

// Quotes a field that holds a quote, a line break or the separator, or that has a blank at either
// end; quotes inside are doubled. Thus Jan "X" becomes "Jan ""X""", which QuotedField turns back.
// An empty field stays bare.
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
    std::size_t line = 0;
    std::vector<std::string> fields;  // the first few: no row needs more to be told
    std::size_t count = 0;            // all of them
    std::size_t filled = 0;           // up to the last that is more than blanks
    bool empty = true;                // nothing at all on the line
};

// More fields than a row has are counted, not kept.
constexpr std::size_t MaxFieldsKept = 4;

// The text split into records, one at a time, field by field; the first
// quote that never closes, or text right after a closing quote, ends it.
class Splitter {
public:
    Splitter(const std::string& text, std::size_t start, char separator, std::vector<Problem>& problems)
        : text_(text), separator_(separator), stops_{separator, '\r', '\n'}, problems_(problems), at_(start) {}

    enum class Step { Record, End, Broken };

    // The next record that is not an empty line.
    Step Next(Record& record) {
        while (at_ < text_.size()) {
            record = Record{};
            record.line = line_;
            if (!Fields(record)) return Step::Broken;
            if (!(record.empty && record.count == 1 && record.fields[0].empty())) return Step::Record;
        }
        return Step::End;
    }

private:
    void Keep(Record& record, std::string& field) {
        if (record.fields.size() < MaxFieldsKept) record.fields.push_back(field);
        ++record.count;
        if (field.find_first_not_of(" \t") != std::string::npos) record.filled = record.count;
        field.clear();
    }

    // A line ends at LF or CR LF; a lone CR is text.
    bool AtLineEnd() const {
        // The end of the text counts too, so the last line needs no line break, and callers that
        // test this first never index past the text.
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
                Keep(record, field);
                if (at_ < text_.size()) at_ += text_[at_] == '\r' ? 2 : 1;
                ++line_;
                return true;
            }
            record.empty = false;
            if (text_[at_] == separator_) {
                Keep(record, field);
                quotedField = false;
                ++at_;
                continue;
            }
            // The field's text up to what may end it, taken at once.
            std::size_t end = text_.find_first_of(stops_, at_ + 1);
            if (end == std::string::npos) end = text_.size();
            field.append(text_, at_, end - at_);
            at_ = end;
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
    const std::string stops_;  // what may end a field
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
    std::vector<std::string> readings;
    if (IsUtf8(cell)) {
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

// A header's three words followed by empty columns, as a spreadsheet saves
// the header of a file in which it split some salary in two.
bool SplitHeader(const Record& record) {
    return record.count > 3 && record.filled <= 3 && IsHeader({record.fields[0], record.fields[1], record.fields[2]});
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
bool SplitSalary(const Record& record) {
    return record.count == 4 && Digits(record.fields[1], true) && Digits(record.fields[2], true) &&
           Digits(record.fields[3], false);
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
    // No reading of a cell is shorter than its bytes: a longer cell is no
    // header's word, and is not converted (it may be megabytes).
    std::size_t longest = 0;
    for (const std::vector<std::string>& words : headers)
        for (const std::string& word : words) longest = std::max(longest, word.size());
    for (const std::string& field : fields)
        if (Trimmed(field).size() > longest) return false;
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
    // Looked for in place: the first line may be all of a long text.
    const std::size_t lineEnd = std::min(text.find('\n', start), text.size());
    const auto onFirstLine = [&](char c) { return text.find(c, start) < lineEnd; };
    separator = onFirstLine(';') ? ';' : onFirstLine('\t') ? '\t' : ',';
    Splitter splitter(text, start, separator, problems);
    Record header;
    const Splitter::Step first = splitter.Next(header);
    const bool found = first == Splitter::Step::Record;
    const bool splitHeader = found && SplitHeader(header);
    if (!found || !((header.count == 3 && IsHeader(header.fields)) || splitHeader)) {
        std::string others;
        for (const std::vector<std::string>& words : HeaderWords())
            if (words[0] != "name" && words[0] != "jmeno")
                others += (others.empty() ? "" : ", ") + words[0] + "," + words[1] + "," + words[2];
        problems.push_back({found ? header.line : 1, Say("header"),
                            Say("expected name,age,salary or %1 (or with ';' or tabs between)", {others})});
        return false;
    }
    // The records before a broken one are still read, for their own problems.
    bool whole = true;
    if (splitHeader) {
        problems.push_back({header.line, Say("header"),
                            Say("empty columns after the third: the salaries seem split at their decimal comma; %1",
                                {SplitRemedy()})});
        whole = false;
    }
    // A register holds 100: the reading stops at the 101st row meant for a
    // worker. Emptied rows are no workers, but are bounded alike.
    std::size_t workerRows = 0, emptiedRows = 0;
    for (;;) {
        Record record;
        const Splitter::Step step = splitter.Next(record);
        if (step != Splitter::Step::Record) {
            whole = whole && step == Splitter::Step::End;
            break;
        }
        if (record.filled == 0) {
            problems.push_back({record.line, "", Say("an emptied row: every cell is empty; delete the row itself")});
            if (++emptiedRows > static_cast<std::size_t>(MaxWorkers)) return false;
            whole = false;
            continue;
        }
        if (++workerRows > static_cast<std::size_t>(MaxWorkers)) {
            problems.push_back(
                {record.line, Say("row"),
                 Say("more than %1 workers; a register holds at most %1", {std::to_string(MaxWorkers)})});
            return false;
        }
        if (SplitSalary(record)) {
            problems.push_back(
                {record.line, FieldWords("salary"),
                 Say("seems split at its decimal comma into '%1' and '%2'; %3",
                     {Excerpt(Trimmed(record.fields[2])), Excerpt(Trimmed(record.fields[3])), SplitRemedy()})});
            whole = false;
            continue;
        }
        // Beside a split header, a whole salary leaves its fourth cell empty.
        const std::size_t count =
            splitHeader && record.filled <= 3 ? std::min<std::size_t>(record.count, 3) : record.count;
        if (count != 3) {
            problems.push_back(
                {record.line, "",
                 SayCount("the row has %1 field; 3 are expected", "the row has %1 fields; 3 are expected", count)});
            whole = false;
            continue;
        }
        Row row;
        row.line = record.line;
        row.name = {true, true, FromCell(record.fields[0])};
        row.age = {true, true, std::move(record.fields[1])};
        row.salary = {true, true, std::move(record.fields[2])};
        rows.push_back(std::move(row));
    }
    return whole;
}

}  // namespace pracdat

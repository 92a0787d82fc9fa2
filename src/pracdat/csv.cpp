#include "pracdat/csv.h"

#include <algorithm>

#include "pracdat/strings.h"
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

}  // namespace

std::string CsvHeader(char separator) { return std::string("name") + separator + "age" + separator + "salary\r\n"; }

std::string CsvLine(const std::string& name, std::int32_t age, double salary, char separator) {
    return Quoted(name, separator) + separator + std::to_string(age) + separator +
           SalaryText(salary, separator == ';' ? ',' : '.') + "\r\n";
}

namespace {

struct Record {
    std::size_t line = 0;
    std::vector<std::string> fields;  // the first few: no row needs more to be told
    std::size_t count = 0;            // all of them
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
        field.clear();
    }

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
                problems_.push_back({opened, Say("row"), Say("a quoted field that never ends")});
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
            problems_.push_back({line_, Say("row"), Say("text after a closing quote")});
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
    // TRANSLATORS: the three words of a CSV header in your language, as a
    // spreadsheet user would head the columns, with commas between them.
    const std::string own = Say("name,age,salary");
    std::vector<std::vector<std::string>> headers{{"name", "age", "salary"}};
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= own.size();) {
        const std::size_t comma = std::min(own.find(',', at), own.size());
        words.push_back(Lower(Trimmed(own.substr(at, comma - at))));
        at = comma + 1;
    }
    if (words.size() == 3 && words != headers[0]) headers.push_back(words);
    return headers;
}

bool IsHeader(const std::vector<std::string>& fields) {
    if (fields.size() != 3) return false;
    for (const std::vector<std::string>& words : HeaderWords())
        if (Lower(Trimmed(fields[0])) == words[0] && Lower(Trimmed(fields[1])) == words[1] &&
            Lower(Trimmed(fields[2])) == words[2])
            return true;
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
    if (first != Splitter::Step::Record || header.count != 3 || !IsHeader(header.fields)) {
        problems.push_back(
            {first == Splitter::Step::Record ? header.line : 1, Say("header"),
             HeaderWords().size() > 1
                 ? Say("expected name,age,salary or %1 (or with ';' or tabs between)", {Say("name,age,salary")})
                 : Say("expected name,age,salary (or with ';' or tabs between)")});
        return false;
    }
    // The records before a broken one are still read, for their own problems.
    bool whole = true;
    for (std::size_t count = 1;; ++count) {
        Record record;
        const Splitter::Step step = splitter.Next(record);
        if (step != Splitter::Step::Record) {
            whole = whole && step == Splitter::Step::End;
            break;
        }
        // A register holds 100: the reading stops at the 101st.
        if (count > static_cast<std::size_t>(MaxWorkers)) {
            problems.push_back(
                {record.line, Say("row"),
                 Say("more than %1 workers; a register holds at most %1", {std::to_string(MaxWorkers)})});
            return false;
        }
        if (record.count != 3) {
            problems.push_back(
                {record.line, Say("row"),
                 SayCount("%1 field where 3 are expected", "%1 fields where 3 are expected", record.count)});
            whole = false;
            continue;
        }
        Row row;
        row.line = record.line;
        row.name = {true, true, std::move(record.fields[0])};
        row.age = {true, true, std::move(record.fields[1])};
        row.salary = {true, true, std::move(record.fields[2])};
        rows.push_back(std::move(row));
    }
    return whole;
}

}  // namespace pracdat

#include "pracdat/csv.h"

#include <algorithm>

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
    std::size_t line;
    std::vector<std::string> fields;
    bool empty;  // nothing at all on the line
};

// Splits the text into records; false at a quote that never closes or
// text right after a closing quote.
bool Records(const std::string& text, std::size_t start, char separator, std::vector<Record>& records,
             std::vector<Problem>& problems) {
    std::size_t line = 1, i = start;
    while (i < text.size()) {
        Record record{line, {}, true};
        std::string field;
        bool quotedField = false;
        for (;;) {
            if (i < text.size() && text[i] == '"' && field.empty() && !quotedField) {
                record.empty = false;
                quotedField = true;
                const std::size_t opened = line;
                for (++i;; ++i) {
                    if (i >= text.size()) {
                        problems.push_back({opened, Say("row"), Say("a quoted field that never ends")});
                        return false;
                    }
                    if (text[i] == '"') {
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    if (text[i] == '\n') ++line;
                    field += text[i];
                }
                const bool ends = i >= text.size() || text[i] == separator || text[i] == '\n' ||
                                  (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
                if (!ends) {
                    problems.push_back({line, Say("row"), Say("text after a closing quote")});
                    return false;
                }
                continue;
            }
            if (i >= text.size() || text[i] == '\n' ||
                (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                record.fields.push_back(field);
                if (i < text.size()) i += text[i] == '\r' ? 2 : 1;
                ++line;
                break;
            }
            if (text[i] == separator) {
                record.empty = false;
                record.fields.push_back(field);
                field.clear();
                quotedField = false;
                ++i;
                continue;
            }
            record.empty = false;
            field += text[i++];
        }
        if (!(record.empty && record.fields.size() == 1 && record.fields[0].empty())) records.push_back(record);
    }
    return true;
}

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
    const std::string firstLine = text.substr(start, text.find('\n', start) - start);
    separator = firstLine.find(';') != std::string::npos ? ';' : firstLine.find('\t') != std::string::npos ? '\t' : ',';
    std::vector<Record> records;
    // The records before a broken one are still read, for their own problems.
    bool whole = Records(text, start, separator, records, problems);
    if (records.empty() || !IsHeader(records[0].fields)) {
        problems.push_back(
            {records.empty() ? 1 : records[0].line, Say("header"),
             HeaderWords().size() > 1
                 ? Say("expected name,age,salary or %1 (or with ';' or tabs between)", {Say("name,age,salary")})
                 : Say("expected name,age,salary (or with ';' or tabs between)")});
        return false;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const Record& record = records[r];
        if (record.fields.size() != 3) {
            problems.push_back(
                {record.line, Say("row"),
                 SayCount("%1 field where 3 are expected", "%1 fields where 3 are expected", record.fields.size())});
            whole = false;
            continue;
        }
        Row row;
        row.line = record.line;
        row.name = {true, true, record.fields[0]};
        row.age = {true, true, record.fields[1]};
        row.salary = {true, true, record.fields[2]};
        rows.push_back(row);
    }
    return whole;
}

}  // namespace pracdat

/*
 * Turns workers into JSON text, and such text back into rows whose fields are checked later.
 * Writing is one pass that appends to a string. Reading first makes sure the bytes are UTF-8; then
 * a recursive-descent reader walks them once, its methods sharing one position and one line count.
 * A syntax error travels up as false and ends the reading, while a worker with wrong items is
 * reported and marked, and the reading goes on. Marked rows are dropped at the end, so the rows
 * alone don't show that a worker was refused.
 */
#include "pracdat/json.h"

#include <cstdio>

#include "numeric/number_forms.h"
#include "pracdat/strings.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace numeric;
using namespace roster;

namespace {

std::string Quoted(const std::string& utf8) {
    std::string text = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            // The cast matters where char is signed: byte 0xC3 would be negative there, pass for a
            // control character and be escaped. Byte 0x01 becomes a backslash, u and 0001: six
            // characters and the ending zero, which fit in the buffer.
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                text += escape;
            } else {
                text += c;
            }
        }
    }
    return text + "\"";
}

}  // namespace

std::string WriteJson(const std::vector<JsonWorker>& workers) {
    if (workers.empty()) return "[]\n";
    std::string text = "[\n";
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const JsonWorker& worker = workers[i];
        const std::string salary = SalaryText(worker.salary, '.');
        // A bare nan or inf is no JSON number, and Reader itself would refuse it; in quotes, Value
        // takes it as a string.
        const bool number = salary != "nan" && salary != "inf" && salary != "-inf";
        // One worker to a line, so a line number in a problem points at one worker when this text
        // is read back. The last gets no comma, since Reader refuses one before the closing
        // bracket.
        text +=
            std::string("  {") +
            (worker.nameIsText ? "\"name\": " + Quoted(worker.name) : "\"name_hex\": \"" + Hex(worker.name) + "\"") +
            ", \"age\": " + std::to_string(worker.age) + ", \"salary\": " + (number ? salary : "\"" + salary + "\"") +
            "}" + (i + 1 < workers.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

namespace {

// A parser for exactly the shape above; the first syntax error ends it.
class Reader {
public:
    // Keeps references to both arguments, so they must outlive the reader. Starting after a
    // byte-order mark keeps the mark from being taken for text before the array.
    Reader(const std::string& text, std::vector<Problem>& problems) : text_(text), problems_(problems) {
        at_ = Utf8MarkLength(text_);
    }

    // Returns true once the syntax holds to the end of the text, even if workers were reported on
    // the way; ReadJson tells the two apart by counting problems. On false, rows keeps the workers
    // read before the error.
    bool Document(std::vector<Row>& rows) {
        Blanks();
        if (!Expect('[', Say("expected an array of workers"))) return false;
        Blanks();
        if (Peek() == ']') {
            ++at_;
        } else {
            for (;;) {
                // A register holds 100: the reading stops at the 101st.
                if (rows.size() == static_cast<std::size_t>(MaxWorkers)) {
                    problems_.push_back(
                        {line_, Say("row"),
                         Say("more than %1 workers; a register holds at most %1", {std::to_string(MaxWorkers)}),
                         static_cast<std::size_t>(MaxWorkers) + 1});  // after the problems of the 100
                    return false;
                }
                Row row;
                row.json = true;
                // Counted from 0, and malformed workers are in rows too at this point, so the
                // index stays the worker's place in the text after ReadJson drops them.
                row.index = rows.size();
                if (!Object(row)) return false;
                rows.push_back(row);
                Blanks();
                if (Peek() == ',') {
                    ++at_;
                    // After a comma the loop goes straight to Object, so a comma before the
                    // closing bracket fails there for want of an opening brace.
                    Blanks();
                    continue;
                }
                if (!Expect(']', Say("expected '%1' or '%2'", {",", "]"}))) return false;
                break;
            }
        }
        Blanks();
        // Compared by position, not with Peek, which gives a zero both at the end and for a zero
        // byte in the text.
        if (at_ != text_.size()) return Syntax(Say("text after the array"));
        return true;
    }

private:
    char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // The one place where line_ advances. That is enough, because String refuses a raw line break,
    // so line breaks are passed only between tokens.
    void Blanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
            if (text_[at_] == '\n') ++line_;
            ++at_;
        }
    }

    bool Syntax(const std::string& what) {
        problems_.push_back({line_, Say("syntax"), what});
        return false;
    }

    // `expected`: the problem when c is not next.
    bool Expect(char c, const std::string& expected) {
        if (Peek() != c) return Syntax(expected);
        ++at_;
        return true;
    }

    bool Object(Row& row) {
        // Taken before the brace is read, so that a missing item is reported where the worker
        // starts, even if the object spans several lines.
        row.line = line_;
        if (!Expect('{', Say("expected an object for a worker"))) return false;
        Blanks();
        bool wellFormed = true;
        if (Peek() == '}') {
            ++at_;
        } else {
            // Unknown and repeated items count as well, which bounds the problems one worker can
            // add: the 17th item ends the whole reading.
            for (std::size_t items = 1;; ++items) {
                // A worker has three items; far more is no worker, and not read on.
                if (items > MaxItems) return Syntax(Say("more than %1 items in a worker", {std::to_string(MaxItems)}));
                if (!Member(row, wellFormed)) return false;
                Blanks();
                if (Peek() == ',') {
                    ++at_;
                    continue;
                }
                if (!Expect('}', Say("expected '%1' or '%2'", {",", "}"}))) return false;
                break;
            }
        }
        if (!Complete(row)) wellFormed = false;
        // Lines count from 1, so 0 can't be a real one and serves as the mark that ReadJson
        // filters by. It is set after Complete, which still needs the true line for its problems.
        if (!wellFormed) row.line = 0;  // reported; its fields are not checked again
        return true;
    }

    // One "key": value of a worker, into its field. A key unknown or given
    // twice is the row's problem, not the document's: the reading goes on.
    bool Member(Row& row, bool& wellFormed) {
        Blanks();
        // Kept now because the blanks around the colon may hold line breaks and move line_ past
        // the key.
        const std::size_t keyLine = line_;
        std::string key;
        if (Peek() != '"') return Syntax(Say("expected a field name"));
        if (!String(key)) return false;
        Blanks();
        if (!Expect(':', Say("expected '%1'", {":"}))) return false;
        Blanks();
        Field value;
        if (!Value(key, value)) return false;
        Field* field = key == "name"       ? &row.name
                       : key == "name_hex" ? &row.nameHex
                       : key == "age"      ? &row.age
                       : key == "salary"   ? &row.salary
                                           : nullptr;
        if (field == nullptr) {
            problems_.push_back(row.ProblemAt(
                keyLine, Excerpt(key),
                Say("unknown item '%1'; a worker has the items name, name_hex, age, salary", {Excerpt(key)})));
            wellFormed = false;
        } else if (field->present) {
            // The first value stays in the field; the repeated one is read for its syntax and
            // dropped.
            problems_.push_back(row.ProblemAt(keyLine, key, Say("given twice")));
            wellFormed = false;
        } else {
            *field = value;
        }
        return true;
    }

    // A string or a number, kept as its text.
    bool Value(const std::string& key, Field& value) {
        value.present = true;
        if (Peek() == '"') return String(value.text);
        if (Peek() == '-' || IsDigit(Peek())) {
            value.isString = false;
            return Number(value.text);
        }
        return Syntax(Say("expected a string or a number for %1", {key}));
    }

    // The items every worker needs, each once: false, with the problems,
    // when one is missing.
    bool Complete(const Row& row) {
        bool complete = true;
        // Equal flags mean both names or neither; exactly one has to be there.
        if (row.name.present == row.nameHex.present) {
            problems_.push_back(row.ProblemAt(
                row.line, "name",
                row.name.present ? Say("given with name_hex; one of them") : Say("missing (or name_hex)")));
            complete = false;
        }
        for (const auto& required : {std::make_pair(&row.age, "age"), std::make_pair(&row.salary, "salary")}) {
            if (!required.first->present) {
                problems_.push_back(row.ProblemAt(row.line, required.second, Say("missing")));
                complete = false;
            }
        }
        return complete;
    }

    bool String(std::string& value) {
        ++at_;  // the opening quote
        for (;;) {
            if (at_ >= text_.size()) return Syntax(Say("a string that never ends"));
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return Syntax(Say("a control character inside a string"));
            if (c == '\\') {
                if (!Escape(value)) return false;
                continue;
            }
            // Bytes from 0x80 up are copied unchecked, which relies on ReadJson having found the
            // whole text to be UTF-8.
            value += static_cast<char>(c);
            ++at_;
        }
    }

    // The escape at the backslash, its character added to value.
    bool Escape(std::string& value) {
        if (++at_ >= text_.size()) return Syntax(Say("a string that never ends"));
        const char escape = text_[at_++];
        switch (escape) {
        case '"': value += '"'; return true;
        case '\\': value += '\\'; return true;
        case '/': value += '/'; return true;
        case 'b': value += '\b'; return true;
        case 'f': value += '\f'; return true;
        case 'n': value += '\n'; return true;
        case 'r': value += '\r'; return true;
        case 't': value += '\t'; return true;
        case 'u': break;
        default: return Syntax(Say("an unknown escape \\%1", {std::string(1, escape)}));
        }
        std::uint32_t point = 0;
        if (!Unit(point)) return false;
        if (point >= 0xD800 && point <= 0xDBFF) {  // a surrogate pair
            std::uint32_t low = 0;
            // A text that ends here compares as unequal, so a high half at the very end is refused
            // without reading past it.
            if (text_.compare(at_, 2, "\\u") != 0) return Syntax(Say("a lone surrogate in a string"));
            at_ += 2;
            if (!Unit(low) || low < 0xDC00 || low > 0xDFFF) return Syntax(Say("a lone surrogate in a string"));
            // Each half carries ten bits. For D83D and DE00: 0x3D shifted by ten is 0xF400, the
            // low half adds 0x200, and with 0x10000 the point is 0x1F600.
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
        } else if (point >= 0xDC00 && point <= 0xDFFF) {
            return Syntax(Say("a lone surrogate in a string"));
        }
        value += EncodeUtf8({point});
        return true;
    }

    // Takes four digits, no fewer, so the unit stays within 0xFFFF: 00e9 gives 14, then 14 * 16 +
    // 9 = 233. A fifth digit is left as plain text of the string.
    bool Unit(std::uint32_t& unit) {
        unit = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            const int digit = DigitValue(Peek(), 16);
            if (digit < 0) return Syntax(Say("\\u needs four hexadecimal digits"));
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // Checks the form only and hands on the text as written, so no digit is lost to a conversion
    // here.
    bool Number(std::string& value) {
        const std::size_t start = at_;
        auto digits = [&] {
            const std::size_t first = at_;
            while (IsDigit(Peek())) ++at_;
            return at_ > first;
        };
        if (Peek() == '-') ++at_;
        // A leading zero stands alone: of 007 only the first 0 is taken, and Object then fails on
        // the next 0, where it wants a comma or a brace.
        if (Peek() == '0') {
            ++at_;
        } else if (!digits()) {
            return Syntax(Say("a malformed number"));
        }
        if (Peek() == '.') {
            ++at_;
            if (!digits()) return Syntax(Say("a malformed number"));
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++at_;
            if (Peek() == '+' || Peek() == '-') ++at_;
            if (!digits()) return Syntax(Say("a malformed number"));
        }
        value = text_.substr(start, at_ - start);
        return true;
    }

    static constexpr std::size_t MaxItems = 16;

    const std::string& text_;
    std::vector<Problem>& problems_;
    // Never goes beyond text_.size(), which the compare in Escape and the substr in Number depend
    // on.
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

bool ReadJson(const std::string& text, std::vector<Row>& rows, std::vector<Problem>& problems) {
    if (!IsUtf8(text)) {
        std::size_t line = 1, good = 0;
        for (std::size_t end = 0; end <= text.size(); ++end) {  // the line of the first bad byte
            if (end == text.size() || text[end] == '\n') {
                // Checking line by line finds the bad one because a line feed is never part of a
                // longer UTF-8 sequence: cutting there can't split a character.
                if (!IsUtf8(text.substr(good, end - good))) break;
                good = end + 1;
                ++line;
            }
        }
        problems.push_back({line, Say("syntax"), Say("not UTF-8 text")});
        return false;
    }
    // The caller's list may already hold problems; only those added from here on make this reading
    // fail.
    const std::size_t before = problems.size();
    Reader reader(text, problems);
    const bool parsed = reader.Document(rows);
    // Rows with problems of their shape are left out of the checks of their fields.
    std::vector<Row> wellFormed;
    for (const Row& row : rows)
        if (row.line != 0) wellFormed.push_back(row);
    // Done after a syntax error too, so the caller can still check the fields of the sound workers
    // before it and report everything at once.
    rows.swap(wellFormed);
    return parsed && problems.size() == before;
}

}  // namespace pracdat

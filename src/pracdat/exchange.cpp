#include "pracdat/exchange.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <cstring>
#include <limits>

#include "numeric/number_forms.h"
#include "pracdat/number_text.h"
#include "pracdat/strings.h"
#include "pracdat/words.h"

namespace pracdat {

using namespace numeric;
using namespace roster;

std::string SalaryText(double salary, char mark) {
    if (std::isnan(salary)) return "nan";
    if (std::isinf(salary)) return salary > 0 ? "inf" : "-inf";
    return ShortestText(salary, mark);
}

std::string FieldWords(const std::string& field) {
    // TRANSLATORS: this and the next two name a CSV column in a problem,
    // "workers.csv:3: age: not a whole number", and a worker's field in a
    // list of changes, "2 'Novak': age: 35 -> 36"; as the header heads it.
    if (field == "name") return Say("name");
    if (field == "age") return Say("age");
    if (field == "salary") return Say("salary");
    return field;
}

std::string NotANumberWords() {
    return Say("not a number; prac stops with \"Invalid floating point operation\" when it compares salaries");
}

namespace {

bool ReadAge(const std::string& given, std::int32_t& age, std::string& why) {
    const std::string text = Trimmed(given);
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    if (i == text.size()) {
        why = text.empty() ? Say("missing") : Say("not a whole number: %1", {Excerpt(given)});
        return false;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            why = Say("not a whole number: %1", {Excerpt(given)});
            return false;
        }
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) break;
    }
    if (negative) value = -value;
    if (i < text.size() || value < -2147483648LL || value > 2147483647LL) {
        why = Say("outside -2147483648 to 2147483647: %1", {Excerpt(given)});
        return false;
    }
    age = static_cast<std::int32_t>(value);
    return true;
}

// A decimal mark that a spreadsheet may have written to group thousands:
// in a comma file ',', in a semicolon file '.', in a tab file either; false,
// with why, when the salary has one before exactly three digits.
bool Unambiguous(const std::string& text, char separator, std::string& why) {
    const std::size_t mark = text.find_first_of(".,");
    if (mark == std::string::npos || text.size() - mark != 4) return true;
    for (std::size_t i = mark + 1; i < text.size(); ++i)
        if (!IsDigit(text[i])) return true;
    const char grouping = separator == ',' ? ',' : separator == ';' ? '.' : text[mark];
    if (text[mark] != grouping) return true;
    const std::string whole = text.substr(0, mark) + text.substr(mark + 1);
    const char decimal = separator == ';' ? ',' : '.';
    const std::string fraction =
        separator == '\t' ? text + "0" : text.substr(0, mark) + decimal + text.substr(mark + 1);
    // A tab file keeps the text's own mark; the others, their decimal mark.
    why = (separator == '\t' ? text[mark] : decimal) == ','
              ? Say("ambiguous: '%1' could be %2, or %3 with three decimals; write %2, or %4 with a decimal comma",
                    {Excerpt(text), Excerpt(whole), Excerpt(text.substr(0, mark)), Excerpt(fraction)})
              : Say("ambiguous: '%1' could be %2, or %3 with three decimals; write %2, or %4 with a decimal point",
                    {Excerpt(text), Excerpt(whole), Excerpt(text.substr(0, mark)), Excerpt(fraction)});
    return false;
}

// Thousands grouped by '.' or ',', as a spreadsheet writes them
// ("25.000,50", "1,000,000"): a mark that comes back between groups of
// three digits, or before the other mark. False, with why, for such a
// salary; it is never read, since either mark could be the decimal one.
bool NotGroupedByMarks(const std::string& text, std::string& why) {
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t last = text.find_last_of(".,");
    if (last == std::string::npos || last < start) return true;
    for (std::size_t at = start; at < text.size(); ++at)
        if (!IsDigit(text[at]) && text[at] != '.' && text[at] != ',') return true;
    // The group mark: the first mark, when a mark of the other kind or
    // another of its own follows it.
    const std::size_t first = text.find_first_of(".,", start);
    const char group = text[first];
    const bool twoKinds = text[last] != group;
    if (!twoKinds && first == last) return true;
    const std::size_t groupsEnd = twoKinds ? last : text.size();
    std::size_t digits = 0;
    for (std::size_t at = start; at < groupsEnd; ++at) {
        if (text[at] == group) {
            if (digits == 0 || (at > first && digits != 3)) return true;
            digits = 0;
        } else if (IsDigit(text[at])) {
            ++digits;
        } else {
            return true;
        }
    }
    if (digits != 3 || (twoKinds && text.find_first_of(".,", last + 1) != std::string::npos)) return true;
    std::string plain;
    for (std::size_t at = 0; at < text.size(); ++at)
        if (text[at] != group) plain += text[at];
    why = Say("'%1': its thousands are grouped by '%2'; write %3",
              {Excerpt(text), std::string(1, group), Excerpt(plain)});
    return false;
}

// The marks that spreadsheets and people put between groups of three
// digits where the decimal mark is a comma: a space, a no-break space, a
// narrow no-break space (in UTF-8), an apostrophe.
const char* const GroupMarks[] = {" ", "\xC2\xA0", "\xE2\x80\xAF", "'"};

std::string GroupMarkWords(const std::string& mark) {
    // TRANSLATORS: this and the next three follow "digits grouped by".
    if (mark == " ") return Say("a space");
    if (mark == "\xC2\xA0") return Say("a no-break space (U+00A0)");
    if (mark == "\xE2\x80\xAF") return Say("a narrow no-break space (U+202F)");
    return Say("an apostrophe");
}

// The group mark at `at` between two digits, or an empty string.
std::string GroupMarkAt(const std::string& text, std::size_t at) {
    if (at == 0 || !IsDigit(text[at - 1])) return "";
    for (const char* mark : GroupMarks) {
        const std::size_t length = std::strlen(mark);
        if (text.compare(at, length, mark) == 0 && at + length < text.size() && IsDigit(text[at + length])) return mark;
    }
    return "";
}

enum class Grouping { None, Read, Refused };

// Digits grouped by threes, as "1 200,50": in a semicolon file, where the
// decimal mark is a comma, one number ("1200,50"); elsewhere, or grouped
// otherwise, refused with why.
Grouping Ungrouped(const std::string& text, char separator, std::string& plain, std::string& why) {
    std::string mark;
    std::size_t first = 0;
    for (std::size_t at = 0; at < text.size() && mark.empty(); ++at) {
        mark = GroupMarkAt(text, at);
        first = at;
    }
    if (mark.empty()) return Grouping::None;
    if (separator != ';') {
        why =
            Say("'%1': digits grouped by %2; groups are read only in a ';' file, whose decimal mark is a "
                "comma",
                {Excerpt(text), GroupMarkWords(mark)});
        return Grouping::Refused;
    }
    // [sign] 1 to 3 digits, then groups of the mark and three digits, then
    // the rest as it stands.
    std::size_t start = text[0] == '-' || text[0] == '+' ? 1 : 0;
    std::size_t lead = first - start;
    bool byThrees = lead >= 1 && lead <= 3;
    plain = text.substr(0, first);
    std::size_t at = first;
    while (byThrees && text.compare(at, mark.size(), mark) == 0) {
        at += mark.size();
        std::size_t digits = 0;
        while (at + digits < text.size() && IsDigit(text[at + digits])) ++digits;
        byThrees = digits == 3;
        plain += text.substr(at, digits);
        at += digits;
    }
    // No mark of any kind may follow.
    for (std::size_t rest = at; byThrees && rest < text.size(); ++rest)
        if (!GroupMarkAt(text, rest).empty()) byThrees = false;
    if (!byThrees) {
        why = Say("'%1': digits grouped by %2, but not by threes", {Excerpt(text), GroupMarkWords(mark)});
        return Grouping::Refused;
    }
    plain += text.substr(at);
    return Grouping::Read;
}

// A word beside a number ("25 000 Kč", "EUR 100"), for a hint: the part
// before the first digit or after the last, without blanks; empty when
// there is none or it is only a sign or a mark.
std::string WordBeside(const std::string& text) {
    const std::size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_of("0123456789");
    for (std::string part : {text.substr(last + 1), text.substr(0, first)}) {
        for (const char* mark : GroupMarks) {
            for (std::size_t at = part.find(mark); at != std::string::npos; at = part.find(mark))
                part.erase(at, std::strlen(mark));
        }
        if (part.find_first_not_of("+-.,") != std::string::npos) return part;
    }
    return "";
}

bool ReadSalary(const std::string& given, char separator, double& salary, std::string& why) {
    const std::string text = Trimmed(given);
    const std::string word = Lower(text);
    if (word == "nan") {
        salary = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (word == "inf" || word == "+inf" || word == "infinity" || word == "+infinity") {
        salary = std::numeric_limits<double>::infinity();
        return true;
    }
    if (word == "-inf" || word == "-infinity") {
        salary = -std::numeric_limits<double>::infinity();
        return true;
    }
    if (text.empty()) {
        why = Say("missing");
        return false;
    }
    const std::string other = WordBeside(text);
    if (!other.empty()) {
        why = Say("'%1': '%2' is no part of a number; write the number alone", {Excerpt(text), Excerpt(other)});
        return false;
    }
    std::string plain = text;
    // JSON (no separator) has numbers of its own.
    if (separator != '\0' && !NotGroupedByMarks(text, why)) return false;
    if (separator != '\0') {
        switch (Ungrouped(text, separator, plain, why)) {
        case Grouping::None: plain = text; break;
        case Grouping::Read: break;
        case Grouping::Refused: return false;
        }
    }
    switch (ReadDecimal(plain, separator != '\0', salary)) {
    case DecimalReading::Accepted: return separator == '\0' || Unambiguous(plain, separator, why);
    case DecimalReading::Overflow: why = Say("too large for a double: %1", {Excerpt(given)}); return false;
    case DecimalReading::Rejected: break;
    }
    why = Say("not a number: %1", {Excerpt(given)});
    return false;
}

bool FromHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = DigitValue(text[i], 16), low = DigitValue(text[i + 1], 16);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// The longest start of a name, in whole characters of the register's set,
// that takes at most MaxNameLength bytes there.
std::string CutName(const Charsets& charsets, const std::string& name) {
    std::vector<std::uint32_t> points;
    std::string field, cut;
    if (!NameToText(charsets, name, true, field) || !DecodeUtf8(field, points)) return name.substr(0, MaxNameLength);
    for (std::size_t count = points.size(); count > 0; --count) {
        const std::string prefix =
            EncodeUtf8(std::vector<std::uint32_t>(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count)));
        if (NameFromText(charsets, prefix, true, cut) && cut.size() <= MaxNameLength) return cut;
    }
    return "";
}

// The first character of a name (UTF-8) that the register's set lacks, for
// a message; none when none is found alone.
std::optional<std::uint32_t> FirstLacking(const Charsets& charsets, const std::string& text) {
    std::vector<std::uint32_t> points;
    if (!DecodeUtf8(text, points)) return std::nullopt;
    std::string bytes;
    for (const std::uint32_t point : points)
        if (!NameFromCodePoints(charsets, {point}, bytes)) return point;
    return std::nullopt;
}

// A code point as Unicode numbers it: "U+2122".
std::string CodePointText(std::uint32_t point) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(point));
    return text;
}

// What a problem of a name says of the character the register's set
// lacks: the character, its number (which tells apart what looks alike or
// shows as nothing), and the set the text was read in, since a text read
// in the wrong set shows characters nobody typed.
std::string LackingWords(const Charsets& charsets, const std::string& text, const std::string& textCharset) {
    const std::optional<std::uint32_t> lacking = FirstLacking(charsets, text);
    const std::string set = RegisterCharset(charsets);
    if (!lacking || set.empty()) return Say("has characters that the register's character set lacks");
    // TRANSLATORS: %1 is the register's character set, %2 the character
    // and %3 its number ("U+2122"), %4 the set the text was read in.
    return Say("has a character that %1 lacks: '%2' (%3), in the text read as %4",
               {set, EncodeUtf8({*lacking}), CodePointText(*lacking), textCharset.empty() ? "UTF-8" : textCharset});
}

// A register's name for a message, as UTF-8.
std::string Shown(const Charsets& charsets, const std::string& name) {
    std::size_t characters = 0;
    return NameForDisplay(charsets, name, characters);
}

// A row's name as the register's bytes, from name_hex, JSON's string or
// CSV's text; false, with the problem, when it cannot be.
bool RowName(const Row& row, const Reading& reading, const Charsets& charsets, std::string& name,
             std::vector<Problem>& problems) {
    if (row.nameHex.present) {
        if (row.nameHex.isString && FromHex(row.nameHex.text, name)) return true;
        problems.push_back(row.ProblemAt(row.line, "name_hex", Say("not pairs of hexadecimal digits")));
        return false;
    }
    if (reading.format == Format::Json) {
        std::vector<std::uint32_t> points;
        if (row.name.isString && DecodeUtf8(row.name.text, points) && NameFromCodePoints(charsets, points, name))
            return true;
        problems.push_back(row.ProblemAt(
            row.line, "name",
            row.name.isString ? LackingWords(charsets, row.name.text, reading.charset) : Say("not a string")));
        return false;
    }
    if (NameFromText(charsets, row.name.text, reading.utf8, name)) return true;
    problems.push_back(row.ProblemAt(row.line, "name",
                                     reading.utf8 ? LackingWords(charsets, row.name.text, reading.charset)
                                                  : Say("not text that converts to the register's character set")));
    return false;
}

// The name into the worker when it fits, cut first when the reading asks.
void FitName(const Row& row, const Reading& reading, const Charsets& charsets, std::string name, TWorker& worker,
             std::vector<Problem>& problems, std::vector<Problem>& warnings) {
    const std::string length = std::to_string(name.size()), most = std::to_string(MaxNameLength);
    if (name.size() > MaxNameLength && reading.longNames == LongNames::Cut) {
        const std::string cut = CutName(charsets, name);
        warnings.push_back(row.ProblemAt(row.line, "name",
                                         Say("'%1' has %2 bytes, at most %3 fit: cut to '%4'",
                                             {Excerpt(Shown(charsets, name)), length, most, Shown(charsets, cut)})));
        name = cut;
    }
    if (name.size() > MaxNameLength) {
        problems.push_back(row.ProblemAt(
            row.line, "name",
            reading.longNames == LongNames::RefusedSayingCut
                ? Say("'%1' has %2 bytes, at most %3 fit (--cut-names cuts it)",
                      {Excerpt(Shown(charsets, name)), length, most})
                : Say("'%1' has %2 bytes, at most %3 fit", {Excerpt(Shown(charsets, name)), length, most})));
        return;
    }
    worker.Name.Length = static_cast<std::uint8_t>(name.size());
    std::memcpy(worker.Name.Chars, name.data(), name.size());
}

void RowAge(const Row& row, bool json, TWorker& worker, std::vector<Problem>& problems) {
    std::string why;
    if (json && row.age.isString)
        problems.push_back(
            row.ProblemAt(row.line, "age", Say("must be a number, not the string '%1'", {Excerpt(row.age.text)})));
    else if (!ReadAge(row.age.text, worker.Age, why))
        problems.push_back(row.ProblemAt(row.line, "age", why));
}

void RowSalary(const Row& row, const Reading& reading, TWorker& worker, std::vector<Problem>& problems) {
    const bool json = reading.format == Format::Json;
    std::string why;
    // A JSON string stands only for what is no JSON number: nan, inf, -inf.
    const bool read = ReadSalary(row.salary.text, json ? '\0' : reading.separator, worker.Salary, why);
    if (json && row.salary.isString && (!read || std::isfinite(worker.Salary))) {
        problems.push_back(row.ProblemAt(
            row.line, "salary",
            Say("must be a number (or \"inf\" or \"-inf\"), not the string '%1'", {Excerpt(row.salary.text)})));
    } else if (!read) {
        problems.push_back(row.ProblemAt(row.line, "salary", why));
    } else if (std::isnan(worker.Salary)) {
        // A register that prac can show holds numbers.
        problems.push_back(row.ProblemAt(row.line, "salary", NotANumberWords()));
    }
}

}  // namespace

bool RowsToWorkers(const std::vector<Row>& rows, const Reading& reading, const Charsets& charsets,
                   std::vector<TWorker>& workers, std::vector<Problem>& problems, std::vector<Problem>& warnings) {
    const std::size_t before = problems.size();
    workers.clear();
    for (const Row& row : rows) {
        if (workers.size() == static_cast<std::size_t>(MaxWorkers)) {
            problems.push_back(
                {row.line, Say("row"),
                 Say("more than %1 workers; a register holds at most %1", {std::to_string(MaxWorkers)})});
            break;
        }
        TWorker worker{};
        std::string name;
        if (RowName(row, reading, charsets, name, problems))
            FitName(row, reading, charsets, name, worker, problems, warnings);
        RowAge(row, reading.format == Format::Json, worker, problems);
        RowSalary(row, reading, worker, problems);
        workers.push_back(worker);
    }
    return problems.size() == before;
}

}  // namespace pracdat

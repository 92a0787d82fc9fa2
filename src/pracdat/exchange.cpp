#include "pracdat/exchange.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "pracdat/findings.h"
#include "pracdat/number_text.h"
#include "pracdat/words.h"

namespace pracdat {

std::string SalaryText(double salary, char mark) {
    if (std::isnan(salary)) return "nan";
    if (std::isinf(salary)) return salary > 0 ? "inf" : "-inf";
    return ShortestText(salary, mark);
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

bool ReadAge(const std::string& given, std::int32_t& age, std::string& why) {
    const std::string text = Trimmed(given);
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    if (i == text.size()) {
        why = text.empty() ? Say("missing") : Say("not a whole number: %1", {given});
        return false;
    }
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            why = Say("not a whole number: %1", {given});
            return false;
        }
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) break;
    }
    if (negative) value = -value;
    if (i < text.size() || value < -2147483648LL || value > 2147483647LL) {
        why = Say("outside -2147483648 to 2147483647: %1", {given});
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
        if (text[i] < '0' || text[i] > '9') return true;
    const char grouping = separator == ',' ? ',' : separator == ';' ? '.' : text[mark];
    if (text[mark] != grouping) return true;
    const std::string whole = text.substr(0, mark) + text.substr(mark + 1);
    const char decimal = separator == ';' ? ',' : '.';
    const std::string fraction = separator == '\t' ? text + "0" : text.substr(0, mark) + decimal + text.substr(mark + 1);
    why = Say("ambiguous: %1 could be %2 or a number with three decimals; write %2, or %3", {text, whole, fraction});
    return false;
}

bool ReadSalary(const std::string& given, bool comma, double& salary, std::string& why) {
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
    switch (ReadDecimal(text, comma, salary)) {
    case DecimalReading::Accepted: return true;
    case DecimalReading::Overflow: why = Say("too large for a double: %1", {given}); return false;
    case DecimalReading::Rejected: break;
    }
    why = Say("not a number: %1", {given});
    return false;
}

bool FromHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

}  // namespace

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

bool DecodeUtf8(const std::string& bytes, std::vector<std::uint32_t>& points) {
    points.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size()) return false;
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return true;
}

std::string EncodeUtf8(const std::vector<std::uint32_t>& points) {
    std::string bytes;
    for (const std::uint32_t point : points) {
        if (point < 0x80) {
            bytes += static_cast<char>(point);
        } else if (point < 0x800) {
            bytes += static_cast<char>(0xC0 | (point >> 6));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            bytes += static_cast<char>(0xE0 | (point >> 12));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (point >> 18));
            bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (point & 0x3F));
        }
    }
    return bytes;
}

namespace {

// The longest start of a name, in whole characters of the register's set,
// that takes at most MaxNameLength bytes there.
std::string CutName(const Charsets& charsets, const std::string& name) {
    std::vector<std::uint32_t> points;
    std::string field, cut;
    if (!NameToText(charsets, name, true, field) || !DecodeUtf8(field, points)) return name.substr(0, MaxNameLength);
    for (std::size_t count = points.size(); count > 0; --count) {
        const std::string prefix = EncodeUtf8(std::vector<std::uint32_t>(points.begin(), points.begin() + count));
        if (NameFromText(charsets, prefix, true, cut) && cut.size() <= MaxNameLength) return cut;
    }
    return "";
}

}  // namespace

bool RowsToWorkers(const std::vector<Row>& rows, const Reading& reading, const Charsets& charsets,
                   std::vector<TWorker>& workers, std::vector<Problem>& problems, std::vector<Problem>& warnings) {
    const std::size_t before = problems.size();
    const bool json = reading.format == Format::Json;
    workers.clear();
    for (const Row& row : rows) {
        if (workers.size() == static_cast<std::size_t>(MaxWorkers)) {
            problems.push_back({row.line, Say("row"),
                                Say("more than %1 workers; a register holds at most %1", {std::to_string(MaxWorkers)})});
            break;
        }
        TWorker worker{};
        std::string why, name;
        bool nameRead = false;
        if (row.nameHex.present) {
            nameRead = row.nameHex.isString && FromHex(row.nameHex.text, name);
            if (!nameRead)
                problems.push_back(row.ProblemAt(row.line, "name_hex", Say("not pairs of hexadecimal digits")));
        } else if (json) {
            std::vector<std::uint32_t> points;
            nameRead = row.name.isString && DecodeUtf8(row.name.text, points) &&
                       NameFromCodePoints(charsets, points, name);
            if (!nameRead)
                problems.push_back(row.ProblemAt(row.line, "name",
                                                 row.name.isString
                                                     ? Say("has characters that the register's character set lacks")
                                                     : Say("not a string")));
        } else {
            nameRead = NameFromText(charsets, row.name.text, reading.utf8, name);
            if (!nameRead)
                problems.push_back(
                    row.ProblemAt(row.line, "name", Say("not text that converts to the register's character set")));
        }
        const std::string length = std::to_string(name.size()), most = std::to_string(MaxNameLength);
        if (nameRead && name.size() > MaxNameLength && reading.longNames == LongNames::Cut) {
            const std::string cut = CutName(charsets, name);
            warnings.push_back(row.ProblemAt(
                row.line, "name",
                Say("%1 bytes in the register, more than %2: cut to %3", {length, most, std::to_string(cut.size())})));
            name = cut;
        }
        if (nameRead && name.size() > MaxNameLength) {
            problems.push_back(row.ProblemAt(
                row.line, "name",
                reading.longNames == LongNames::RefusedSayingCut
                    ? Say("%1 bytes in the register, more than %2 (--cut-names cuts it)", {length, most})
                    : Say("%1 bytes in the register, more than %2", {length, most})));
        } else if (nameRead) {
            worker.Name.Length = static_cast<std::uint8_t>(name.size());
            std::memcpy(worker.Name.Chars, name.data(), name.size());
        }
        if (json && row.age.isString) {
            problems.push_back(row.ProblemAt(row.line, "age", Say("a string, not a number")));
        } else if (!ReadAge(row.age.text, worker.Age, why)) {
            problems.push_back(row.ProblemAt(row.line, "age", why));
        }
        // A JSON string stands only for what is no JSON number: nan, inf, -inf.
        const bool read = ReadSalary(row.salary.text, !json, worker.Salary, why) &&
                          (json || Unambiguous(Trimmed(row.salary.text), reading.separator, why));
        if (json && row.salary.isString && (!read || std::isfinite(worker.Salary))) {
            problems.push_back(row.ProblemAt(row.line, "salary", Say("a string other than inf or -inf")));
        } else if (!read) {
            problems.push_back(row.ProblemAt(row.line, "salary", why));
        } else if (std::isnan(worker.Salary)) {
            // A register that prac can show holds numbers.
            problems.push_back(row.ProblemAt(row.line, "salary", NotANumberWords()));
        }
        workers.push_back(worker);
    }
    return problems.size() == before;
}

}  // namespace pracdat

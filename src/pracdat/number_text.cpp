#include "pracdat/number_text.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "numeric/number_forms.h"

namespace pracdat {

std::string ShortestText(double value, char mark) {
    // The shortest digits that read back, as d.ddde±x; laid out here.
    char scientific[32];
    const auto written =
        std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const std::string text(scientific, written.ptr);
    std::string result, digits;
    std::size_t at = 0;
    if (text[at] == '-') {
        result += '-';
        ++at;
    }
    for (; text[at] != 'e'; ++at)
        if (text[at] != '.') digits += text[at];
    const int first = std::atoi(text.c_str() + at + 1);  // value = d.ddd * 10^first
    const int count = static_cast<int>(digits.size());
    if (digits == "0") return result + "0";
    if (first >= -6 && first < 21) {
        if (first < 0) return result + "0" + mark + std::string(static_cast<std::size_t>(-first - 1), '0') + digits;
        for (int i = 0; i <= first; ++i) result += i < count ? digits[static_cast<std::size_t>(i)] : '0';
        if (first < count - 1) result += mark + digits.substr(static_cast<std::size_t>(first) + 1);
        return result;
    }
    result += digits[0];
    if (count > 1) result += mark + digits.substr(1);
    return result + "e" + (first < 0 ? "-" : "+") + std::to_string(first < 0 ? -first : first);
}

DecimalReading ReadDecimal(const std::string& text, bool comma, double& value) {
    // The form is checked here; the C++ library rounds. What it is given:
    // no '+', a '.' as the mark.
    std::string plain;
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (negative) plain += '-';
    bool anyDigit = false, fraction = false;
    // The place of the first significant digit, for telling an overflow from
    // an underflow: its power of ten before the exponent.
    long long leading = 0;
    bool significant = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' || (comma && c == ',')) {
            if (fraction) return DecimalReading::Rejected;
            fraction = true;
            plain += '.';
            continue;
        }
        if (!IsDigit(c)) break;
        anyDigit = true;
        plain += c;
        if (!significant && c != '0') significant = true;
        if (significant && !fraction) ++leading;
        if (!significant && fraction) --leading;
    }
    if (!anyDigit) return DecimalReading::Rejected;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        const bool exponentNegative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (exponentNegative) plain += '-';
        if (i == text.size() || !IsDigit(text[i])) return DecimalReading::Rejected;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            plain += text[i];
            if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');  // decided long before
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (i != text.size()) return DecimalReading::Rejected;
    double read = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), read);
    if (error == std::errc::result_out_of_range) {
        // Beyond the doubles: too large, or so small that it rounds to zero.
        if (significant && leading + exponent > 0) return DecimalReading::Overflow;
        read = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != plain.data() + plain.size()) {
        return DecimalReading::Rejected;
    }
    value = read;
    return DecimalReading::Accepted;
}

}  // namespace pracdat

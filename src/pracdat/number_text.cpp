#include "pracdat/number_text.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "numeric/number_forms.h"

namespace pracdat {

using namespace numeric;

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

namespace {

// A decimal text read part by part into the form the C++ library reads and
// rounds: no '+', a '.' as the mark.
struct Scan {
    const std::string& text;
    std::size_t at = 0;
    std::string plain;

    bool More() const { return at < text.size(); }

    // A '+' or '-' here; true for '-'.
    bool Sign() {
        const bool negative = More() && text[at] == '-';
        if (More() && (text[at] == '+' || text[at] == '-')) ++at;
        if (negative) plain += '-';
        return negative;
    }
};

// The digits with at most one mark: false without a digit, or at a second
// mark. leading: the power of ten of the first significant digit before
// the exponent, for telling an overflow from an underflow.
bool Significand(Scan& scan, bool comma, long long& leading, bool& significant) {
    bool anyDigit = false, fraction = false;
    for (; scan.More(); ++scan.at) {
        const char c = scan.text[scan.at];
        if (c == '.' || (comma && c == ',')) {
            if (fraction) return false;
            fraction = true;
            scan.plain += '.';
            continue;
        }
        if (!IsDigit(c)) break;
        anyDigit = true;
        scan.plain += c;
        if (!significant && c != '0') significant = true;
        if (significant && !fraction) ++leading;
        if (!significant && fraction) --leading;
    }
    return anyDigit;
}

// An 'e' with its signed digits, when there is one: false for an 'e'
// without digits.
bool Exponent(Scan& scan, long long& exponent) {
    if (!scan.More() || (scan.text[scan.at] != 'e' && scan.text[scan.at] != 'E')) return true;
    scan.plain += 'e';
    ++scan.at;
    const bool negative = scan.Sign();
    if (!scan.More() || !IsDigit(scan.text[scan.at])) return false;
    for (; scan.More() && IsDigit(scan.text[scan.at]); ++scan.at) {
        scan.plain += scan.text[scan.at];
        if (exponent < 1000000) exponent = exponent * 10 + (scan.text[scan.at] - '0');  // decided long before
    }
    if (negative) exponent = -exponent;
    return true;
}

}  // namespace

DecimalReading ReadDecimal(const std::string& text, bool comma, double& value) {
    Scan scan{text, 0, {}};
    const bool negative = scan.Sign();
    long long leading = 0, exponent = 0;
    bool significant = false;
    if (!Significand(scan, comma, leading, significant) || !Exponent(scan, exponent) || scan.More())
        return DecimalReading::Rejected;
    double read = 0;
    const std::string& plain = scan.plain;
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

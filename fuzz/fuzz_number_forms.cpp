// Number tokens: the integer form against a regular expression and the C
// library, the real form against a regular expression and, on x87 hosts,
// the same algorithm in long double. First byte: 0 integer, 1 real.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "numeric/number_forms.h"
#include "support/x87_reference.h"

using namespace numeric;

namespace {

// Group 1 is the sign, group 2 decimal digits, group 3 hexadecimal digits after $, x, X, 0x or 0X.
// The whole token must match, so 0x1F falls to group 3 although it begins with a decimal digit.
const std::regex IntegerShape("([+-]?)(?:([0-9]+)|(?:\\$|0?[xX])([0-9A-Fa-f]+))");
// The lookahead demands a character after the optional sign: + alone fails, while . and e5 match
// without digits and count as zero.
const std::regex RealShape("[+-]?(?=.)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?");

void CheckInteger(const std::string& token) {
    std::int32_t value = 0;
    const bool accepted = ParseIntegerToken(token.data(), static_cast<int>(token.size()), value);
    std::smatch match;
    if (!std::regex_match(token, match, IntegerShape)) {
        if (accepted) std::abort();
        return;
    }
    const bool negative = match[1] == "-";
    if (match[2].matched) {  // decimal: the library's value must lie in range
        errno = 0;
        // The library reads the sign too, so -2147483648 is in range and 2147483648 is not; errno
        // catches what exceeds even 64 bits.
        const long long reference = std::strtoll(token.c_str(), nullptr, 10);
        const bool inRange = errno == 0 && reference >= INT32_MIN && reference <= INT32_MAX;
        if (accepted != inRange || (accepted && value != reference)) std::abort();
    } else {  // hexadecimal: at most FFFFFFFF, then two's complement
        errno = 0;
        const unsigned long long magnitude = std::strtoull(match[3].str().c_str(), nullptr, 16);
        const bool inRange = errno == 0 && magnitude <= 0xFFFFFFFFu;
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        // The sign negates the 32-bit pattern modulo 2^32: $FFFFFFFF is -1 and -$FFFFFFFF is 1.
        if (negative) bits = 0u - bits;
        if (accepted != inRange || (accepted && value != static_cast<std::int32_t>(bits))) std::abort();
    }
}

void CheckReal(const std::string& token) {
    Extended value;
    const RealToken result = ParseRealToken(token.data(), static_cast<int>(token.size()), value);
    std::smatch match;
    const bool shaped = std::regex_match(token, match, RealShape);
    if (!shaped) {
        if (result != RealToken::Rejected) std::abort();
        return;
    }
    if (result == RealToken::Rejected) std::abort();
#if PRAC_HAVE_X87_REFERENCE
    const std::string digits = match[1].str() + match[2].str();
    const std::string exponentText = match[3].str();
    if (exponentText.size() > 6) return;  // beyond the reference's simple arithmetic
    const long exponent = exponentText.empty() ? 0 : std::stol(exponentText);
    // The digits are taken as one whole number, so each one after the point lowers the power:
    // 12.5e3 becomes 125 with power 2.
    const long power = exponent - static_cast<long>(match[2].length());
    long double v = 0;
    for (const char c : digits) v = v * 10 + (c - '0');
    // Zero skips the scaling, or 0e6000 would turn into infinity.
    if (v != 0) {
        if (power >= 5120)
            v = HUGE_VALL;
        else if (power <= -5120)
            v = 0;
        else if (power > 0)
            v *= LongPowerOfTen(static_cast<int>(power));
        else if (power < 0)
            v /= LongPowerOfTen(static_cast<int>(-power));
    }
    // 1e5000 exceeds long double, so the parser must report Overflow. From power 5120 up the
    // infinity was set by hand above, and there the parser must not report Overflow for the token.
    const bool overflow = std::isinf(v) && power < 5120;
    if (overflow != (result == RealToken::Overflow)) std::abort();
    if (overflow) return;
    if (token[0] == '-') v = -v;
    double stored;
    const bool fits = ToDouble(value, stored);
    const double reference = static_cast<double>(v);
    if (!std::isinf(v) && fits != !std::isinf(reference)) std::abort();
    // Equality takes 0 and -0 as the same, so the sign bit is compared separately: -0.0 must keep
    // its minus.
    if (fits && (stored != reference || std::signbit(stored) != std::signbit(reference))) std::abort();
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 65) return 0;  // tokens are at most 64 bytes
    const std::string token(reinterpret_cast<const char*>(data + 1), size - 1);
    if (token.empty()) return 0;  // the reader never makes an empty token
    if (data[0] & 1)
        CheckReal(token);
    else
        CheckInteger(token);
    return 0;
}

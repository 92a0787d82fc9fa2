/*
 * Turns number tokens into a 32-bit integer or an extended-precision real, or refuses them. Both
 * parsers walk the token once within `length`, accept only when the whole token has been used, and
 * write the output only then. Reals keep the digits apart from the power of ten: the digits are
 * gathered as if there were no decimal point, then a single multiplication or division by
 * PowerOfTen sets the scale.
 */
#include "numeric/number_forms.h"

#include <cstdint>

namespace numeric {

// 99 stands for no digit, as it is not below any base up to 16. The comparison also turns down
// digits too large for the base, such as 'A' in base 10.
int DigitValue(char c, int base) {
    int value = 99;
    if (IsDigit(c))
        value = c - '0';
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    return value < base ? value : -1;
}

namespace {

// Beyond these the value is decided already: a power this large is
// infinite or zero whatever the digits (at most 64 of them) are.
constexpr int PowerLimit = 5120;
constexpr std::int64_t ExponentCeiling = 1000000000;

}  // namespace

bool ParseIntegerToken(const char* token, int length, std::int32_t& value) {
    int i = 0;
    bool negative = false;
    if (i < length && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    int base = 10;
    if (i < length && (token[i] == '$' || token[i] == 'x' || token[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < length && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Refuses a token without digits: an empty one, or "-", "$" and "0x" alone.
    if (i == length) return false;
    // Checked after each digit, so the 64-bit magnitude cannot wrap. Negative decimals may go one
    // further, down to -2147483648.
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
    std::uint64_t magnitude = 0;
    for (; i < length; ++i) {
        const int digit = DigitValue(token[i], base);
        if (digit < 0) return false;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) return false;
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Unsigned negation has no overflow at the lowest value. $FFFFFFFF is -1, and -$FFFFFFFF is 1.
    if (negative) bits = 0u - bits;  // also the two's-complement negation of hexadecimal
    value = static_cast<std::int32_t>(bits);
    return true;
}

RealToken ParseRealToken(const char* token, int length, Extended& value) {
    int i = 0;
    bool negative = false;
    if (i < length && (token[i] == '-' || token[i] == '+')) {
        negative = token[i++] == '-';
        if (i == length) return RealToken::Rejected;
    }
    const Extended ten = ExtendedFromInteger(10);
    // While v is an integer below 2^64, v * 10 + digit is exact in 64
    // significant bits, so rounding each step changes nothing: the digits
    // are gathered in an integer until it would overflow.
    std::uint64_t exact = 0;
    bool inExtended = false;
    Extended v;
    bool anyNonZeroDigit = false;
    std::int64_t fractionDigits = 0;
    auto takeDigit = [&](char c) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        anyNonZeroDigit = anyNonZeroDigit || digit != 0;
        // Tests before multiplying whether exact * 10 + digit would pass UINT64_MAX. From the
        // first digit that does not fit, all the rest go to v, rounded at each step.
        if (!inExtended && exact <= (UINT64_MAX - digit) / 10) {
            exact = exact * 10 + digit;
            return;
        }
        if (!inExtended) {
            v = ExtendedFromInteger(exact);
            inExtended = true;
        }
        v = Add(Multiply(v, ten), ExtendedFromInteger(digit));
    };
    for (; i < length && IsDigit(token[i]); ++i) takeDigit(token[i]);
    if (i < length && token[i] == '.') {
        // Decimals join the same number and are merely counted: 1.25e3 gives 125 with two
        // decimals, so power is 3 - 2 = 1 and the value 125 * 10 = 1250.
        for (++i; i < length && IsDigit(token[i]); ++i, ++fractionDigits) takeDigit(token[i]);
    }
    std::int64_t exponent = 0;
    if (i < length && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < length && (token[i] == '-' || token[i] == '+')) exponentNegative = token[i++] == '-';
        if (i == length || !IsDigit(token[i])) return RealToken::Rejected;
        for (; i < length && IsDigit(token[i]); ++i) {
            exponent = exponent * 10 + (token[i] - '0');
            if (exponent > ExponentCeiling) exponent = ExponentCeiling;  // saturates
        }
        if (exponentNegative) exponent = -exponent;
    }
    if (i != length) return RealToken::Rejected;
    if (!inExtended) v = ExtendedFromInteger(exact);

    const std::int64_t power = exponent - fractionDigits;
    // Must come before the limits: 0e9999 is zero, not infinite.
    if (!anyNonZeroDigit) {
        v = Extended{};  // zero for any power
    } else if (power >= PowerLimit) {
        v.infinite = true;
        v.significand = 0;
    } else if (power <= -PowerLimit) {
        v = Extended{};
    } else if (power > 0) {
        v = Multiply(v, PowerOfTen(static_cast<int>(power)));
        if (BeyondExtendedRange(v)) return RealToken::Overflow;
    } else if (power < 0) {
        // Division by 10^n keeps to one rounding while 10^n is exact, up to n = 27: 0.1 is 1 / 10
        // rounded once. A factor of 10^-n would already be rounded itself.
        v = Divide(v, PowerOfTen(static_cast<int>(-power)));
    }
    // Set last because branches above replace v; this way -0 keeps its sign.
    v.negative = negative;
    value = v;
    return RealToken::Accepted;
}

}  // namespace numeric

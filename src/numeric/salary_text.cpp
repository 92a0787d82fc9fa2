/*
 * Writes reals and 32-bit integers as decimal text. FormatReal sets NaN and infinities aside, lets
 * SalaryDigits reduce the magnitude to an integer n and a scale, with value n * 10^(scale - 17),
 * and chooses fixed or exponent notation by the scale. From there on only integers and digit
 * strings are involved, so the final rounding is half up on n, not on the double. FixedTextInUnits
 * does its work in 64-bit integers, while FixedText builds longer results in Digits. Real texts
 * are right-aligned and come with a length, without a closing NUL.
 */
#include "numeric/salary_text.h"

#include <bit>
#include <cstring>

#include "numeric/extended.h"

namespace numeric {

namespace {

constexpr int SignificantDecimals = 17;  // N = s * 10^17
constexpr int FixedNotationLimit = 35;   // the largest decimal scale f in fixed notation

// The bytes of the double where it lies, never through a floating-point register.
std::uint64_t BitsOf(const double& value) { return std::bit_cast<std::uint64_t>(value); }

// A decimal digit string under construction.
struct Digits {
    char digit[MaxRealText];
    int count = 0;

    void Append(char c) { digit[count++] = c; }
    // memmove, because the old and the new place can overlap. Room is not checked: count + zeros
    // must stay within MaxRealText.
    void PrependZeros(int zeros) {
        std::memmove(digit + zeros, digit, static_cast<std::size_t>(count));
        std::memset(digit, '0', static_cast<std::size_t>(zeros));
        count += zeros;
    }
    // Adds one unit in the last place; returns true when a new first digit appeared.
    bool Increment() {
        // Nines turn to 0 and pass the unit on: 199 becomes 200, but 99 becomes 100 with count one
        // higher, which the caller has to allow for.
        for (int i = count - 1; i >= 0; --i) {
            if (digit[i] != '9') {
                ++digit[i];
                return false;
            }
            digit[i] = '0';
        }
        PrependZeros(1);
        digit[0] = '1';
        return true;
    }
};

// Remainders come lowest digit first, hence the reversal. The loop runs at least once, so 0 gives
// one digit.
Digits DigitsOf(std::uint64_t value) {
    char reversed[24];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Digits digits;
    while (count > 0) digits.Append(reversed[--count]);
    return digits;
}

}  // namespace

// Expects a finite magnitude that is not negative. 25000 has binary exponent 14, so k is 4 and one
// division leaves 2.5; the scale is 4 and the result 2.5 * 10^17.
std::uint64_t SalaryDigits(double magnitude, int& scale) {
    Extended s = ExtendedFromDouble(magnitude);
    scale = 0;
    if (magnitude >= 10) {
        for (;;) {
            // 19728 / 65536 is slightly below log10(2), so 10^k does not exceed s and the quotient
            // does not drop below 1. k is 0 at exponent 3, so s may end anywhere below 16: 12
            // stays 12 at scale 0, and n then has 19 digits instead of 18.
            const int k = (s.exponent * 19728) >> 16;  // about e * log10(2)
            if (k <= 0) break;
            s = Divide(s, PowerOfTen(k));
            scale += k;
        }
    }
    // Less than 16 times 10^17 is at most 1.6 * 10^18, inside the 64 bits that RoundToInteger
    // requires.
    return RoundToInteger(Multiply(s, PowerOfTen(SignificantDecimals)));
}

namespace {

// Right-aligns `body` in `width` into `text`.
std::uint32_t Align(const char* body, int length, int width, char* text) {
    // A body longer than `width` is not cut; it just gets no blanks.
    const int blanks = width > length ? width - length : 0;
    std::memset(text, ' ', static_cast<std::size_t>(blanks));
    std::memcpy(text + blanks, body, static_cast<std::size_t>(length));
    return static_cast<std::uint32_t>(blanks + length);
}

constexpr std::uint64_t PowersOfTen[] = {1u,
                                         10u,
                                         100u,
                                         1000u,
                                         10000u,
                                         100000u,
                                         1000000u,
                                         10000000u,
                                         100000000u,
                                         1000000000u,
                                         10000000000u,
                                         100000000000u,
                                         1000000000000u,
                                         10000000000000u,
                                         100000000000000u,
                                         1000000000000000u,
                                         10000000000000000u,
                                         100000000000000000u,
                                         1000000000000000000u};

// The usual case: the value has at least `decimals` decimals to round at,
// and the rounded value fits 64 bits in units of its last decimal.
std::uint32_t FixedTextInUnits(bool negative, std::uint64_t n, int places, int width, int decimals, char* text) {
    // 0.125 to two decimals: n is 125 * 10^14 with 17 places, so drop is 15, units 12, and the
    // first dropped digit 5 makes it 13, written as 0.13.
    const int drop = places - decimals;
    std::uint64_t units = n;
    if (drop > 0) {  // half up on the first dropped digit
        units = n / PowersOfTen[drop];
        if ((n / PowersOfTen[drop - 1]) % 10 >= 5) ++units;
    }
    // Written backwards after blanks, then copied out whole in a fixed size
    // (a text has at most 40 characters here, a width at most 64).
    constexpr int End = 64;
    char body[2 * End];
    std::memset(body, ' ', sizeof body);
    char* const end = body + End;
    char* at = end;
    std::uint64_t fraction = units % PowersOfTen[decimals], integer = units / PowersOfTen[decimals];
    for (int i = 0; i < decimals; ++i, fraction /= 10) *--at = static_cast<char>('0' + fraction % 10);
    if (decimals > 0) *--at = '.';
    // Runs at least once, so a value below 1 gets its 0 before the point.
    do {
        *--at = static_cast<char>('0' + integer % 10);
        integer /= 10;
    } while (integer != 0);
    // The sign follows the double and not the rounded digits: -0.001 to two decimals reads -0.00.
    if (negative) *--at = '-';
    const int length = static_cast<int>(end - at);
    const int total = width > length ? width : length;
    // Copies 64 bytes whatever the length, so `text` needs room for 64 even when fewer are
    // reported. The source stays within body as long as total is at most 64, which is why
    // FormatReal caps the width.
    std::memcpy(text, end - total, End);
    return static_cast<std::uint32_t>(total);
}

std::uint32_t FixedText(bool negative, std::uint64_t n, int scale, int width, int decimals, char* text) {
    if (SignificantDecimals - scale >= decimals && decimals <= 18)
        return FixedTextInUnits(negative, n, SignificantDecimals - scale, width, decimals, text);
    // The value is n * 10^-places.
    Digits digits = DigitsOf(n);
    // Negative above scale 17, where zeros make up the missing integer digits: 1e20 has n = 10^18
    // at scale 19, so two are appended. A value below 1 gets zeros in front instead, until one
    // digit stands before the point.
    int places = SignificantDecimals - scale;
    for (; places < 0; ++places) digits.Append('0');
    if (digits.count < places + 1) digits.PrependZeros(places + 1 - digits.count);
    if (places > decimals) {  // half up on the first dropped digit
        digits.count -= places - decimals;
        if (digits.digit[digits.count] >= '5') digits.Increment();
    } else {
        // n has no digits past its places, so further decimals are zeros: 2.5 with 20 decimals has
        // 17 from n and 3 from here.
        for (; places < decimals; ++places) digits.Append('0');
    }
    // Leading zeros are skipped, except a digit right before the point.
    int first = 0;
    while (first < digits.count - decimals - 1 && digits.digit[first] == '0') ++first;

    char body[MaxRealText];
    int length = 0;
    if (negative) body[length++] = '-';
    const int integerDigits = digits.count - decimals - first;
    std::memcpy(body + length, digits.digit + first, static_cast<std::size_t>(integerDigits));
    length += integerDigits;
    if (decimals > 0) {
        body[length++] = '.';
        std::memcpy(body + length, digits.digit + digits.count - decimals, static_cast<std::size_t>(decimals));
        length += decimals;
    }
    return Align(body, length, width, text);
}

std::uint32_t ExponentText(bool negative, std::uint64_t n, int scale, int width, char* text) {
    // Sign, point, E, exponent sign and four exponent digits take 8 columns, the rest goes to
    // significant digits. 1e40 at width 12 has 4 of them: a blank, then 1.000E+0040. A width below
    // 10 still yields 10 characters.
    int significant = width - 8;
    if (significant < 2) significant = 2;
    if (significant > 18) significant = 18;
    Digits digits = DigitsOf(n);
    // The first digit of n is worth 10^(count - 1), and the scale moves it: 19 digits at scale 39
    // give 18 + 39 - 17 = 40.
    int exponent = digits.count - 1 + scale - SignificantDecimals;
    if (digits.count > significant) {
        digits.count = significant;
        // Lowering count leaves the cut digit in the array, so it can still decide the rounding.
        if (digits.digit[significant] >= '5' && digits.Increment()) {
            digits.count = significant;  // 9.9 -> 10.0: keep 1.0, one decade up
            ++exponent;
        }
    }
    while (digits.count < significant) digits.Append('0');

    char body[MaxRealText];
    int length = 0;
    body[length++] = negative ? '-' : ' ';
    body[length++] = digits.digit[0];
    body[length++] = '.';
    std::memcpy(body + length, digits.digit + 1, static_cast<std::size_t>(significant - 1));
    length += significant - 1;
    body[length++] = 'E';
    body[length++] = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    body[length++] = static_cast<char>('0' + magnitude / 1000 % 10);
    body[length++] = static_cast<char>('0' + magnitude / 100 % 10);
    body[length++] = static_cast<char>('0' + magnitude / 10 % 10);
    body[length++] = static_cast<char>('0' + magnitude % 10);
    return Align(body, length, width, text);
}

}  // namespace

// Writes backwards from `end`, without a NUL, and returns the first character; up to 11 bytes
// before `end` are used. Negating as unsigned also covers -2147483648, whose magnitude has no
// signed 32-bit form.
char* IntegerText(std::int32_t value, char* end) {
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    do {
        *--end = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--end = '-';
    return end;
}

// With all exponent bits set, a non-zero fraction means NaN and a zero one infinity.
bool IsNaN(const double& stored) {
    const std::uint64_t bits = BitsOf(stored);
    return (bits & 0x7FF0000000000000u) == 0x7FF0000000000000u && (bits & 0x000FFFFFFFFFFFFFu) != 0;
}

// The top fraction bit is clear in a signalling NaN. The reference matters: loading the value into
// an x87 register can set that bit.
bool IsSignallingNaN(const double& stored) { return IsNaN(stored) && (BitsOf(stored) & 0x0008000000000000u) == 0; }

std::uint32_t FormatReal(double value, int width, int decimals, char* text) {
    if (width > 64) width = 64;
    if (decimals < 0) decimals = 0;
    if (decimals > 64) decimals = 64;
    const std::uint64_t bits = BitsOf(value);
    const bool negative = (bits >> 63) != 0;
    // Must come before SalaryDigits, whose arithmetic has no NaN and does not carry infinity
    // along. NaN is written without its sign.
    if ((bits & 0x7FF0000000000000u) == 0x7FF0000000000000u) {
        if (IsNaN(value)) return Align("Nan", 3, width, text);
        return Align(negative ? "-Inf" : "+Inf", 4, width, text);
    }
    const double magnitude = negative ? -value : value;
    int scale;
    const std::uint64_t n = SalaryDigits(magnitude, scale);
    // Exponent notation takes its number of digits from the width; `decimals` has no effect there.
    if (scale > FixedNotationLimit) return ExponentText(negative, n, scale, width, text);
    return FixedText(negative, n, scale, width, decimals, text);
}

}  // namespace numeric

// The salary text of arbitrary 64-bit patterns, against an exact rational
// reference for the layout and, on x87 hosts, an x87 reference for the digits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numeric/salary_text.h"
#include "support/x87_reference.h"

using namespace numeric;

namespace {

using Wide = unsigned __int128;

// Exact up to 10^38, the largest power of ten that 128 bits hold; a negative n gives 1.
Wide PowerOf10(int n) {
    Wide power = 1;
    while (n-- > 0) power *= 10;
    return power;
}

// Digits come out lowest first, hence the insertion at the front; the do loop makes zero a single
// 0 instead of an empty text.
std::string Decimal(Wide value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// The value N * 10^(scale - 17), as rational arithmetic: rounded half up to
// cents, or to two significant digits in the exponent form.
std::string Reference(bool negative, std::uint64_t n, int scale) {
    if (scale <= 35) {
        Wide cents;
        if (scale >= 15) {
            cents = n * PowerOf10(scale - 15);
        } else {
            const Wide divisor = PowerOf10(15 - scale);
            // Adding half the divisor before dividing rounds half up; doubling both sides keeps it
            // in integers. With n 1234500 and scale 12 the divisor is 1000, and 1234.5 cents
            // become 1235.
            cents = (2 * static_cast<Wide>(n) + divisor) / (2 * divisor);
        }
        // The sign does not depend on the rounded cents, so a tiny negative value reads -0.00.
        std::string text = (negative ? "-" : "") + Decimal(cents / 100) + ".";
        text += static_cast<char>('0' + static_cast<int>(cents % 100 / 10));
        text += static_cast<char>('0' + static_cast<int>(cents % 10));
        return RightAligned(text, 10);
    }
    const int digits = static_cast<int>(Decimal(n).size());
    int exponent = digits - 1 + scale - 17;
    const Wide divisor = PowerOf10(digits - 2);
    Wide two = (2 * static_cast<Wide>(n) + divisor) / (2 * divisor);
    // Rounding can carry into a third digit: 996 gives 100, which is written as 1.0 with the
    // exponent one higher.
    if (two == 100) {
        two = 10;
        ++exponent;
    }
    char text[32];
    // The plus is literal because a scale above 35 makes the exponent at least 19. A positive
    // value gets a blank in the sign's place.
    std::snprintf(text, sizeof text, "%c%d.%dE+%04d", negative ? '-' : ' ', static_cast<int>(two / 10),
                  static_cast<int>(two % 10), exponent);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    std::uint64_t bits;
    std::memcpy(&bits, data, 8);
    double value;
    std::memcpy(&value, &bits, 8);
    char text[MaxRealText];
    const std::string actual(text, FormatReal(value, 10, 2, text));
    if (!std::isfinite(value)) {
        const char* expected = std::isnan(value) ? "       Nan" : value > 0 ? "      +Inf" : "      -Inf";
        if (actual != expected) std::abort();
        return 0;
    }
    // The sign bit, unlike a comparison with zero, also tells -0.0 from 0.0.
    const bool negative = std::signbit(value);
    int scale;
    // These digits come from the numeric code itself, so Reference checks only rounding and
    // layout; the digits are checked by the x87 comparison, where the host has it.
    const std::uint64_t n = SalaryDigits(std::fabs(value), scale);
#if PRAC_HAVE_X87_REFERENCE
    int referenceScale;
    if (ReferenceSalaryDigits(std::fabs(value), referenceScale) != n || referenceScale != scale) std::abort();
#endif
    if (actual != Reference(negative, n, scale)) std::abort();
    return 0;
}

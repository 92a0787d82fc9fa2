/*
 * Turns doubles into their shortest decimal texts and reads decimal texts back, checking both
 * directions. Fixed tables pin down the notation, the forms refused and the limits of the range;
 * loops over random values then compare with strtod. Values are compared by bit pattern, and the
 * random generators have fixed seeds, so a failing text comes up again on the next run. The tests
 * share only small helpers and no state, so their order does not matter.
 */
#include "pracdat/number_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

using pracdat::DecimalReading;

// Comparing bits tells -0.0 from 0.0, which == calls equal. The copy through memcpy avoids reading
// a double through a pointer of another type, which is undefined.
std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Shortest(double value, char mark = '.') { return pracdat::ShortestText(value, mark); }

DecimalReading ParseDecimal(const std::string& text, bool comma, double& value) {
    return pracdat::ReadDecimal(text, comma, value);
}

// The rows sit on the borders of the notation: 1e20 and 1e-6 are written out, 1e21 and 1e-7 take
// an exponent. FromBits(1) is the smallest subnormal, and 0x000FFFFFFFFFFFFF the largest, just
// below DBL_MIN.
TEST(Decimal, ShortestTexts) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {25000.5, "25000.5"},
        {-1234.5, "-1234.5"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {2.0 / 3.0, "0.6666666666666666"},
        {100, "100"},
        {1e20, "100000000000000000000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {1e-6, "0.000001"},
        {123456789012345680000.0, "123456789012345680000"},
        {9007199254740992.0, "9007199254740992"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {FromBits(1), "5e-324"},
        {FromBits(0x000FFFFFFFFFFFFFu), "2.225073858507201e-308"},
        {5e-324 * 3, "1.5e-323"},
        {1.0 / 3.0 * 1e-300, "3.3333333333333334e-301"},
        {2.675, "2.675"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shortest(c.value), c.text) << c.text;
    EXPECT_EQ(Shortest(25000.5, ','), "25000,5");
    EXPECT_EQ(Shortest(1.5e-7, ','), "1,5e-7");
}

// A value too small for a double is accepted as zero, one too large is reported as Overflow. With
// comma set either mark will do, but only one of them in a text: "1.5,5" is refused. The value
// column counts only in rows that are accepted.
TEST(Decimal, ReadingAcceptsTheFormsAndRejectsTheRest) {
    const struct {
        const char* text;
        bool comma;
        DecimalReading reading;
        double value;
    } cases[] = {
        {"25000.5", false, DecimalReading::Accepted, 25000.5},
        {"+7", false, DecimalReading::Accepted, 7},
        {"-0", false, DecimalReading::Accepted, -0.0},
        {".5", false, DecimalReading::Accepted, 0.5},
        {"5.", false, DecimalReading::Accepted, 5},
        {"1E3", false, DecimalReading::Accepted, 1000},
        {"1e-400", false, DecimalReading::Accepted, 0},
        {"0e999999999", false, DecimalReading::Accepted, 0},
        {"1,5", true, DecimalReading::Accepted, 1.5},
        {"1.5", true, DecimalReading::Accepted, 1.5},
        {"1.7976931348623157e308", false, DecimalReading::Accepted, DBL_MAX},
        {"1.7976931348623159e308", false, DecimalReading::Overflow, 0},
        {"1e999999999999", false, DecimalReading::Overflow, 0},
        {"1,5", false, DecimalReading::Rejected, 0},
        {"1.5,5", true, DecimalReading::Rejected, 0},
        {"", false, DecimalReading::Rejected, 0},
        {"-", false, DecimalReading::Rejected, 0},
        {".", false, DecimalReading::Rejected, 0},
        {"1e", false, DecimalReading::Rejected, 0},
        {"1e+", false, DecimalReading::Rejected, 0},
        {"1.2.3", false, DecimalReading::Rejected, 0},
        {" 1", false, DecimalReading::Rejected, 0},
        {"1 ", false, DecimalReading::Rejected, 0},
        {"0x10", false, DecimalReading::Rejected, 0},
        {"nan", false, DecimalReading::Rejected, 0},
    };
    for (const auto& c : cases) {
        // No accepted row expects -1, so a reading that reports success without storing a value
        // fails here.
        double value = -1;
        EXPECT_EQ(ParseDecimal(c.text, c.comma, value), c.reading) << c.text;
        if (c.reading == DecimalReading::Accepted) {
            EXPECT_EQ(Bits(value), Bits(c.value)) << c.text;
        }
    }
}

// Texts of any length: the digits count, however many zeros lead or trail.
TEST(Decimal, ReadingOfVeryLongTexts) {
    // The exponent makes up for the zeros: in "0." + zeros + "1e200001" the 1 stands at place
    // 200001 after the mark, so the value is 1. A reader that cuts off digits or limits the
    // exponent too early would give 0 or Overflow.
    const std::string zeros(200000, '0');
    const struct {
        std::string text;
        DecimalReading reading;
        double value;
    } cases[] = {
        {"0." + zeros + "1e200001", DecimalReading::Accepted, 1},
        {"1" + zeros + "e-200000", DecimalReading::Accepted, 1},
        {"1" + zeros + "e-199700", DecimalReading::Accepted, 1e300},
        {"1" + zeros, DecimalReading::Overflow, 0},
        {"0." + zeros + "1", DecimalReading::Accepted, 0},
        {"-0." + zeros + "1", DecimalReading::Accepted, -0.0},
        {"0." + zeros + "17976931348623157e200309", DecimalReading::Accepted, DBL_MAX},
        {"0." + zeros + "5e-123", DecimalReading::Accepted, 0},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(ParseDecimal(c.text, false, value), c.reading) << c.text.substr(0, 20);
        if (c.reading == DecimalReading::Accepted) {
            EXPECT_EQ(Bits(value), Bits(c.value)) << c.text.substr(0, 20);
        }
    }
}

// The C library reads decimals correctly rounded: the reference.
double Reference(const std::string& text) {
    errno = 0;
    // Gives infinity on overflow, which the comparison with the C library relies on. strtod
    // expects the decimal mark of the current locale, so this needs a locale with a point, as the
    // default "C" locale has.
    return std::strtod(text.c_str(), nullptr);
}

// The digits of a decimal text without its sign, mark, exponent and the
// zeros before and after them.
int SignificantDigits(const std::string& text) {
    std::string digits;
    for (const char c : text.substr(0, text.find('e')))
        if (c >= '0' && c <= '9') digits += c;
    // "0.00120" gives the digits 000120; the first nonzero is at 3 and the last at 4, so the count
    // is 2. A zero has no such digit and counts 0.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return static_cast<int>(digits.find_last_not_of('0') + 1 - first);
}

TEST(Decimal, ShortestReadsBackAndNoShorterDecimalDoes) {
    std::mt19937_64 random(11);
    for (int i = 0; i < 50000; ++i) {
        std::uint64_t bits = random();
        // The mask keeps the sign and the fraction, but only those exponent bits that are also set
        // in a number below 64. The exponent field is thus at most 63, and often 0, which is a
        // subnormal.
        if (i % 4 == 0) bits &= 0x800FFFFFFFFFFFFFu | (random() % 64) << 52;  // small and subnormal
        const double value = FromBits(bits);
        if (!std::isfinite(value)) continue;
        const std::string text = Shortest(value);
        ASSERT_EQ(Bits(Reference(text)), bits) << text;
        const int digits = SignificantDigits(text);
        // %e prints one digit before the mark, so a precision of digits - 2 gives digits - 1 in
        // all: for 17 digits, precision 15 prints 16. One digit cannot be shortened, and the
        // precision would be negative.
        if (digits > 1) {  // the nearest decimal of one digit less
            char shorter[64];
            std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, value);
            EXPECT_NE(Bits(Reference(shorter)), bits) << text << " has a shorter form " << shorter;
        }
    }
}

TEST(Decimal, ReadingAgreesWithTheCLibrary) {
    std::mt19937_64 random(12);
    auto digitsOf = [&](int count) {
        std::string digits;
        for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
        return digits;
    };
    for (int i = 0; i < 100000; ++i) {
        std::string text = random() % 2 ? "-" : "";
        const int kind = static_cast<int>(random() % 4);
        const int count = kind == 3 ? 100 + static_cast<int>(random() % 900) : 1 + static_cast<int>(random() % 25);
        text += digitsOf(count);
        // The mark goes 0 to count - 1 places before the end, so at least one digit stays ahead of
        // it, after the sign if there is one.
        if (random() % 2)
            text.insert(text.size() - static_cast<std::size_t>(random() % static_cast<unsigned>(count)), ".");
        if (text.back() == '.' || text[0] == '.' || text.substr(0, 2) == "-.") text += "0";
        // Exponents run from -400 to 399, so with up to 999 digits some texts overflow and others
        // vanish to zero.
        text += "e" + std::to_string(static_cast<int>(random() % 800) - 400);
        double value = 0;
        const DecimalReading reading = ParseDecimal(text, false, value);
        const double expected = Reference(text);
        if (std::isinf(expected)) {
            EXPECT_EQ(reading, DecimalReading::Overflow) << text;
        } else {
            ASSERT_EQ(reading, DecimalReading::Accepted) << text;
            EXPECT_EQ(Bits(value), Bits(expected)) << text;
        }
    }
}

// Exactly halfway between two neighbouring doubles, and a hair either side:
// the cases that a reading of too few digits gets wrong. The midpoint is
// exact in long double, whose decimal expansion the C library prints whole.
TEST(Decimal, HalfwayCasesRoundToEvenAndTheirNeighboursAway) {
#if defined(__x86_64__) && LDBL_MANT_DIG == 64
    std::mt19937_64 random(13);
    for (int i = 0; i < 3000; ++i) {
        // Clears the sign and the lowest exponent bit, so the exponent field cannot be all ones
        // and low is a finite number, not below zero. Only DBL_MAX has an infinite upper
        // neighbour.
        std::uint64_t bits = random() & 0x7FEFFFFFFFFFFFFFu;
        if (i % 3 == 0) bits &= 0x000FFFFFFFFFFFFFu;  // subnormal
        const double low = FromBits(bits), high = std::nextafter(low, INFINITY);
        if (!std::isfinite(high)) continue;
        // The midpoint needs 54 bits, one more than a double has. The cast comes before the sum,
        // since a sum in double would round to a neighbour or overflow.
        const long double middle = (static_cast<long double>(low) + high) / 2;
        char exact[1400];
        // Even subnormal midpoints are multiples of 2 to the power -1075 and end within 1075
        // decimal places, so 1100 digits show the value whole.
        std::snprintf(exact, sizeof exact, "%.1100Le", middle);
        std::string text = exact;
        const std::size_t e = text.find('e');
        // The exponent is kept apart so that the variants change digits only. Trailing zeros must
        // go first, or cutting the last digit would leave the value as it was.
        std::string mantissa = text.substr(0, e), exponent = text.substr(e);
        while (mantissa.back() == '0') mantissa.pop_back();
        // The tie itself, a little above and a little below: 1.25 would give 1.25, 1.25000001 and
        // 1.2.
        for (const std::string& variant : {mantissa, mantissa + "000001", mantissa.substr(0, mantissa.size() - 1)}) {
            const std::string candidate = variant + exponent;
            double value = 0;
            ASSERT_EQ(ParseDecimal(candidate, false, value), DecimalReading::Accepted);
            EXPECT_EQ(Bits(value), Bits(Reference(candidate))) << candidate.substr(0, 40);
        }
    }
#else
    GTEST_SKIP() << "long double is not the x87 extended format here, which holds every midpoint exactly";
#endif
}

}  // namespace

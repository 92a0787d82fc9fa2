/*
 * Checks how salaries become text, first by fixed examples and then digit by digit against an x87
 * reference where the build has one. FormatReal is called through Text, whose defaults are a width
 * of 10 and two decimals. Values below 2^120 in size come out in fixed notation and larger ones
 * with an exponent.
 */
#include "numeric/salary_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/x87_reference.h"

using namespace numeric;

namespace {

std::string Text(double value, int width = 10, int decimals = 2) {
    // FormatReal returns the length, which sets the string's end, so nothing here relies on a
    // terminating zero.
    char text[MaxRealText];
    return std::string(text, FormatReal(value, width, decimals, text));
}

double FromBits(std::uint64_t bits) {
    double value;
    // Copying the bytes keeps the exact pattern, which a numeric conversion would not.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(SalaryText, Examples) {
    // A half is rounded away from zero, so 0.125 gives 0.13, and a negative value that rounds to
    // zero keeps its sign. The width is a minimum: -1000000.00 takes 11 characters and is not cut.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "      0.00"},
        {-0.0, "     -0.00"},
        {-0.004, "     -0.00"},
        {25000.5, "  25000.50"},
        {0.125, "      0.13"},
        {-0.125, "     -0.13"},
        {0.015, "      0.02"},  // a little below, but exactly 0.015 at 17 decimals
        {2.675, "      2.67"},  // 2.67499999999999982 at 17 decimals
        {9.999, "     10.00"},
        {9.995, "      9.99"},
        {9999999.99, "9999999.99"},
        {9999999.996, "10000000.00"},
        {-999999.99, "-999999.99"},
        {-999999.996, "-1000000.00"},
        {1e20, "100000000000000000000.00"},
        // stored as 123456789012345685803008: 19 significant digits, then zeros
        {1.23456789012345678901234e23, "123456789012345685800000.00"},
        {std::ldexp(1.0, 120), " 1.3E+0036"},
        {-1.5e36, "-1.5E+0036"},
        {1.26e38, " 1.3E+0038"},
        {std::numeric_limits<double>::max(), " 1.8E+0308"},
        {-std::numeric_limits<double>::max(), "-1.8E+0308"},
        {9.96e99, " 1.0E+0100"},  // the carry past the first digit raises the exponent
        {std::numeric_limits<double>::infinity(), "      +Inf"},
        {-std::numeric_limits<double>::infinity(), "      -Inf"},
        {FromBits(0x7FF8000000000000u), "       Nan"},
        {FromBits(0xFFF8000000000001u), "       Nan"},
        {4.9406564584124654e-324, "      0.00"},
        {1.0, "      1.00"},
        {10.0, "     10.00"},
        {100.0, "    100.00"},
        {0.005, "      0.01"},
        {123456.789, " 123456.79"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.value), c.text) << c.value;
}

TEST(SalaryText, FixedUpToThirtySevenDigitsBelowTwoToThe120) {
    const double below = std::nextafter(std::ldexp(1.0, 120), 0.0);
    const std::string text = Text(below);
    // 37 digits, the point and two decimals.
    EXPECT_EQ(text.size(), 40u);
    // 2^120 - 2^67 = 1329227995784915725329854470603931648
    EXPECT_EQ(text.substr(0, 19), "1329227995784915725");  // 19 significant digits
    EXPECT_EQ(text.substr(19), std::string(18, '0') + ".00");
}

TEST(SalaryText, OtherWidthsAndDecimals) {
    EXPECT_EQ(Text(3.14159, 0, 4), "3.1416");
    EXPECT_EQ(Text(2.5, 6, 0), "     3");
    // The exponent form spends 8 characters on the leading space, the point and E+0036, so a width
    // of 14 leaves 6 digits and 10 leaves 2.
    EXPECT_EQ(Text(std::ldexp(1.0, 120), 14, 2), " 1.32923E+0036");                  // 6 significant digits
    EXPECT_EQ(Text(std::ldexp(1.0, 120), 30, 2), "     1.32922799578491587E+0036");  // at most 18
}

TEST(SalaryText, SignallingNaNIsToldApart) {
    EXPECT_TRUE(IsSignallingNaN(FromBits(0x7FF0000000000001u)));
    // The top fraction bit is clear and a lower one set, which marks a signalling NaN; infinity
    // has no fraction bits at all.
    EXPECT_TRUE(IsSignallingNaN(FromBits(0xFFF4000000000000u)));
    EXPECT_FALSE(IsSignallingNaN(FromBits(0x7FF8000000000000u)));
    EXPECT_FALSE(IsSignallingNaN(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(IsNaN(FromBits(0x7FF0000000000001u)));
    EXPECT_FALSE(IsNaN(1.0));
}

TEST(SalaryTextAgainstX87, DigitsOfRandomDoubles) {
#if PRAC_HAVE_X87_REFERENCE
    std::mt19937_64 random(42);
    for (int i = 0; i < 300000; ++i) {
        double value;
        switch (i % 3) {
        // The mask clears the sign and the lowest exponent bit, so the exponent cannot be all
        // ones, as it is for infinity and NaN.
        case 0: value = FromBits(random() & 0x7FEFFFFFFFFFFFFFu); break;  // any finite
        // 53 random bits scaled to between 0 and 1, then to below ten million.
        case 1: value = std::ldexp(static_cast<double>(random() >> 11), -53) * 1e7; break;
        default: value = static_cast<double>(random() % 100000000) / 100; break;  // cents
        }
        if (value >= std::numeric_limits<double>::max()) continue;
        int scale, referenceScale;
        const std::uint64_t digits = SalaryDigits(value, scale);
        EXPECT_EQ(digits, ReferenceSalaryDigits(value, referenceScale)) << value;
        EXPECT_EQ(scale, referenceScale) << value;
        // Stops at the first difference instead of reporting up to 300000 of them.
        if (HasFailure()) break;
    }
#else
    GTEST_SKIP() << NoX87Reference;
#endif
}

}  // namespace

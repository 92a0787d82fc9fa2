/*
 * Checks the software extended-precision arithmetic on chosen edge cases, then against the
 * processor's own long double. The first tests build values with Make or ExtendedFromDouble and
 * state the expected results outright, so they need no reference. The ExtendedAgainstX87 tests
 * compute each result a second time in long double and demand exact equality, and skip themselves
 * where long double has another format.
 */
#include "numeric/extended.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "support/x87_reference.h"

using namespace numeric;

namespace {

// Gives significand * 2^exponent: Make(3, -1076) is 3 * 2^-1076.
Extended Make(std::uint64_t significand, std::int32_t exponent) {
    Extended value = ExtendedFromInteger(significand);
    value.exponent += exponent;
    return value;
}

double DoubleOf(const Extended& value) {
    double result = 0;
    EXPECT_TRUE(ToDouble(value, result));
    return result;
}

TEST(Extended, ExactSmallPowersOfTen) {
    std::uint64_t power = 1;
    // 10^19 is the last power of ten below 2^64. The multiplication after it wraps, which is
    // defined for unsigned numbers, and the result is not used.
    for (int n = 0; n <= 19; ++n, power *= 10) {
        const Extended ten = PowerOfTen(n);
        EXPECT_EQ(RoundToInteger(ten), power) << n;
    }
}

TEST(Extended, RoundsToIntegerTiesToEven) {
    // 0.49999999999999994 is the double just below 0.5; adding 0.5 to it in double and truncating
    // would give 1. 4503599627370497 is 2^52 + 1, an odd integer that has to come through
    // unchanged.
    const struct {
        double value;
        std::uint64_t expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2},    {0.49999999999999994, 0},
                 {3.5, 4}, {0.0, 0}, {1e-300, 0}, {4503599627370497.0, 4503599627370497u}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInteger(ExtendedFromDouble(c.value)), c.expected) << c.value;
}

TEST(Extended, DoublesRoundTripExactly) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             0.1,
                             25000.5,
                             4.9406564584124654e-324,
                             2.2250738585072009e-308,
                             2.2250738585072014e-308,
                             std::numeric_limits<double>::max(),
                             -3.5e-320};
    for (const double value : values) {
        const double back = DoubleOf(ExtendedFromDouble(value));
        // Compares bytes because == takes -0.0 and 0.0 for equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << value;
    }
}

TEST(Extended, ToDoubleRoundsAtTheEdges) {
    // 2^-1075 is half the smallest subnormal: ties to even gives zero; a
    // hair above it gives the smallest subnormal.
    EXPECT_EQ(DoubleOf(Make(1, -1075)), 0.0);
    // 3 * 2^-1076 is three quarters of the smallest subnormal, 2^-1074, so it rounds up to it.
    EXPECT_EQ(DoubleOf(Make(3, -1076)), 4.9406564584124654e-324);
    EXPECT_EQ(DoubleOf(Make(1, -5000)), 0.0);
    // The largest double's significand plus half an ulp rounds up: overflow.
    double result;
    // 54 one bits lie halfway between the largest double and 2^1024; the tie goes to the even
    // neighbour, 2^1024, which does not fit. With 53 bits the value is the largest double itself.
    EXPECT_FALSE(ToDouble(Make((std::uint64_t{1} << 54) - 1, 1024 - 54), result));
    EXPECT_TRUE(ToDouble(Make((std::uint64_t{1} << 53) - 1, 1024 - 53), result));
    EXPECT_EQ(result, std::numeric_limits<double>::max());
    EXPECT_FALSE(ToDouble(Make(1, 1024), result));
    Extended infinite;
    infinite.infinite = true;
    // An infinite input converts successfully; false is kept for a finite value too large for a
    // double.
    EXPECT_TRUE(ToDouble(infinite, result));
    EXPECT_TRUE(std::isinf(result));
}

TEST(Extended, ExtendedRange) {
    EXPECT_FALSE(BeyondExtendedRange(Make(1, 16383)));
    EXPECT_TRUE(BeyondExtendedRange(Make(1, 16384)));
    // The limit, 2^16384, is about 1.19 * 10^4932, so it lies between these two powers.
    EXPECT_TRUE(BeyondExtendedRange(PowerOfTen(4933)));
    EXPECT_FALSE(BeyondExtendedRange(PowerOfTen(4932)));
}

#if PRAC_HAVE_X87_REFERENCE
void ExpectSame(const Extended& actual, long double expected, const char* what) {
    EXPECT_EQ(ToLongDouble(actual), expected) << what;
}
#endif

TEST(ExtendedAgainstX87, PowersOfTen) {
#if PRAC_HAVE_X87_REFERENCE
    // The reference is read from text by the C library, so it does not share PowerOfTen's way of
    // computing.
    for (int n = 0; n <= 4932; ++n) ExpectSame(PowerOfTen(n), LongPowerOfTen(n), "10^n");
#else
    GTEST_SKIP() << NoX87Reference;
#endif
}

TEST(ExtendedAgainstX87, RandomArithmetic) {
#if PRAC_HAVE_X87_REFERENCE
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 200000; ++i) {
        // Significands with long runs of ones and zeros stress the rounding.
        std::uint64_t a = random() | (std::uint64_t{1} << 63);
        std::uint64_t b = random() | (std::uint64_t{1} << 63);
        // Sets up to 63 low bits to ones; the next line clears as many to zeros. Bit 63 of b
        // survives, so the division never meets a zero divisor.
        if (i % 3 == 0) a |= (std::uint64_t{1} << (random() % 64)) - 1;
        if (i % 5 == 0) b &= ~((std::uint64_t{1} << (random() % 64)) - 1);
        // About one significand in four is shifted right by up to 62 bits, to bring in short ones;
        // bit 63 is set in a, so the result is never zero.
        const Extended x = Make(a >> (random() % 4 == 0 ? random() % 63 : 0), static_cast<int>(random() % 400) - 200);
        const Extended y = Make(b, static_cast<int>(random() % 400) - 200);
        const long double lx = ToLongDouble(x), ly = ToLongDouble(y);
        ExpectSame(Multiply(x, y), lx * ly, "multiply");
        ExpectSame(Divide(x, y), lx / ly, "divide");
        ExpectSame(Add(x, y), lx + ly, "add");
        // The digit step of the real form: v * 10 + digit.
        const Extended digit = ExtendedFromInteger(random() % 10);
        // Both sides round twice, after the product and after the sum, so they can be compared
        // exactly.
        ExpectSame(Add(Multiply(x, ExtendedFromInteger(10)), digit), lx * 10 + ToLongDouble(digit), "digit step");
        if (HasFailure()) break;
    }
#else
    GTEST_SKIP() << NoX87Reference;
#endif
}

TEST(ExtendedAgainstX87, ToDouble) {
#if PRAC_HAVE_X87_REFERENCE
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        // The values run from 2^-1087 to just under 2^1213, which reaches results that round to
        // zero, subnormals, normal doubles and overflow.
        const Extended x = Make(random() | (std::uint64_t{1} << 63), static_cast<int>(random() % 2300) - 1150);
        const long double lx = ToLongDouble(x);
        double result;
        const bool fits = ToDouble(x, result);
        const double reference = static_cast<double>(lx);
        EXPECT_EQ(fits, !std::isinf(reference));
        if (fits) {
            EXPECT_EQ(result, reference);
        }
        if (HasFailure()) break;
    }
#else
    GTEST_SKIP() << NoX87Reference;
#endif
}

}  // namespace

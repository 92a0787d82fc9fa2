#include "numeric/number_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "support/x87_reference.h"

using namespace numeric;

namespace {

struct IntegerCase {
    const char* token;
    bool accepted;
    std::int32_t value;
};

// Decimal tokens must fit the signed range, while hexadecimal ones may use all 32 bits: 2147483648
// is refused, yet $80000000 is the minimum and $FFFFFFFF is -1. A minus sign then negates that
// result, so -$FFFFFFFF is 1 and -0x80000000 wraps back to the minimum. Leading zeros do not count
// towards the size.
TEST(IntegerForm, Table) {
    const IntegerCase cases[] = {
        {"42", true, 42},
        {"+42", true, 42},
        {"-5", true, -5},
        {"0012", true, 12},
        {"0", true, 0},
        {"-0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"12345678901", false, 0},
        {"00000000000000000000000000000007", true, 7},
        {"$1F", true, 31},
        {"x1F", true, 31},
        {"X1f", true, 31},
        {"0x1F", true, 31},
        {"0X1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, std::numeric_limits<std::int32_t>::min()},
        {"$7fffffff", true, 2147483647},
        {"$100000000", false, 0},
        {"$000000000000FF", true, 255},
        {"-$1", true, -1},
        {"-$FFFFFFFF", true, 1},
        {"-0x80000000", true, std::numeric_limits<std::int32_t>::min()},
        {"+$10", true, 16},
        {"$", false, 0},
        {"0x", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"--5", false, 0},
        {"+-5", false, 0},
        {"12abc", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"$G", false, 0},
        {"$-1", false, 0},
        {"0x0x1", false, 0},
        {"5-", false, 0},
        {"\xd9\xa3", false, 0},  // a non-ASCII digit
    };
    for (const IntegerCase& c : cases) {
        // A value that no row expects, so accepting a token without storing its value would fail
        // the comparison.
        std::int32_t value = 12345;
        const bool accepted = ParseIntegerToken(c.token, static_cast<int>(std::strlen(c.token)), value);
        EXPECT_EQ(accepted, c.accepted) << c.token;
        if (c.accepted) {
            EXPECT_EQ(value, c.value) << c.token;
        }
    }
}

// A straightforward reference: decimal via strtoll on the whole token.
TEST(IntegerForm, DecimalAgreesWithTheLibraryOnRandomTokens) {
    std::mt19937_64 random(3);
    for (int i = 0; i < 100000; ++i) {
        // About a third of the tokens are negative, to reach both ends of the range.
        std::string token = (random() % 3 == 0) ? "-" : "";
        // One to twelve digits: enough to pass the ten digits of the 32-bit limits, and far too
        // few to overflow strtoll, whose result is therefore exact.
        const int digits = 1 + static_cast<int>(random() % 12);
        for (int d = 0; d < digits; ++d) token += static_cast<char>('0' + random() % 10);
        const long long reference = std::strtoll(token.c_str(), nullptr, 10);
        const bool inRange = reference >= std::numeric_limits<std::int32_t>::min() &&
                             reference <= std::numeric_limits<std::int32_t>::max();
        std::int32_t value = 0;
        EXPECT_EQ(ParseIntegerToken(token.data(), static_cast<int>(token.size()), value), inRange) << token;
        if (inRange) {
            EXPECT_EQ(value, reference) << token;
        }
        // One failing token is enough; without this a single mistake could print thousands of
        // messages.
        if (HasFailure()) break;
    }
}

// The value of a row that is not accepted is a mere filler and is not compared.
struct RealCase {
    const char* token;
    RealToken result;
    double value;  // for accepted tokens; the sign is compared too
};

double ToDoubleOrNaN(const Extended& value) {
    double result = std::numeric_limits<double>::quiet_NaN();
    ToDouble(value, result);
    return result;
}

// Digits may be missing around the point and before the exponent ("." and "e5" are zero), but not
// after the "e", and a sign alone is no number. Large exponents fall into three ranges: 1e4932
// still fits an Extended, 1e4933 and 1e5000 overflow, and from 1e5120 on the result is an accepted
// infinity. The fraction digits count, too: 0.1e5120 is 1 times ten to the 5119 and overflows. A
// zero stays zero whatever its exponent.
TEST(RealForm, Table) {
    const double infinity = std::numeric_limits<double>::infinity();
    const RealCase cases[] = {
        {"1.5", RealToken::Accepted, 1.5},
        {"1e3", RealToken::Accepted, 1000},
        {"1E3", RealToken::Accepted, 1000},
        {"1e+3", RealToken::Accepted, 1000},
        {"1e-3", RealToken::Accepted, 0.001},
        {".5", RealToken::Accepted, 0.5},
        {"5.", RealToken::Accepted, 5},
        {".", RealToken::Accepted, 0},
        {"e5", RealToken::Accepted, 0},
        {"-0", RealToken::Accepted, -0.0},
        {"-.", RealToken::Accepted, -0.0},
        {"+7", RealToken::Accepted, 7},
        {"25000.5", RealToken::Accepted, 25000.5},
        {"0.1", RealToken::Accepted, 0.1},
        {"1e400", RealToken::Accepted, infinity},  // in range for extended: the store overflows
        {"1e4932", RealToken::Accepted, infinity},
        {"1e4933", RealToken::Overflow, 0},
        {"1e5000", RealToken::Overflow, 0},
        {"0.1e5120", RealToken::Overflow, 0},
        {"1e5120", RealToken::Accepted, infinity},
        {"-1e5120", RealToken::Accepted, -infinity},
        {"1e99999999999999999999999999", RealToken::Accepted, infinity},
        {"0e5120", RealToken::Accepted, 0},
        {"0e5000", RealToken::Accepted, 0},
        {"-0e99999", RealToken::Accepted, -0.0},
        {"1e-400", RealToken::Accepted, 0},
        {"1e-5119", RealToken::Accepted, 0},
        {"1e-99999999999999999999", RealToken::Accepted, 0},
        {"4.9406564584124654e-324", RealToken::Accepted, 4.9406564584124654e-324},
        {"2.4703282292062328e-324", RealToken::Accepted, 4.9406564584124654e-324},
        {"1.7976931348623157e308", RealToken::Accepted, std::numeric_limits<double>::max()},
        {"1,5", RealToken::Rejected, 0},
        {"1.2.3", RealToken::Rejected, 0},
        {"1e", RealToken::Rejected, 0},
        {"1e+", RealToken::Rejected, 0},
        {"1e5x", RealToken::Rejected, 0},
        {"$10", RealToken::Rejected, 0},
        {"-", RealToken::Rejected, 0},
        {"+", RealToken::Rejected, 0},
        {"--1", RealToken::Rejected, 0},
        {"1e--1", RealToken::Rejected, 0},
        {"inf", RealToken::Rejected, 0},
        {"nan", RealToken::Rejected, 0},
        {"0x10", RealToken::Rejected, 0},
    };
    for (const RealCase& c : cases) {
        Extended value;
        const RealToken result = ParseRealToken(c.token, static_cast<int>(std::strlen(c.token)), value);
        EXPECT_EQ(static_cast<int>(result), static_cast<int>(c.result)) << c.token;
        // A value is worth comparing only when the token was accepted and should have been.
        if (result != RealToken::Accepted || c.result != RealToken::Accepted) continue;
        const double stored = ToDoubleOrNaN(value);
        if (std::isinf(c.value) && !value.infinite) {
            double ignored;
            EXPECT_FALSE(ToDouble(value, ignored)) << c.token << " must overflow at the store";
        } else {
            EXPECT_EQ(stored, c.value) << c.token;
            // Needed besides the comparison above because 0.0 and -0.0 compare equal.
            EXPECT_EQ(std::signbit(stored), std::signbit(c.value)) << c.token;
        }
    }
}

TEST(RealForm, SixtyFourDigitsAreTakenWhole) {
    // 2 + 61 + 1 characters. The 1 is the 62nd digit after the point, so losing just the last
    // character would give 0 instead of 1e-62.
    const std::string token = "0." + std::string(61, '0') + "1";  // 64 characters
    Extended value;
    ASSERT_EQ(ParseRealToken(token.data(), static_cast<int>(token.size()), value), RealToken::Accepted);
    EXPECT_EQ(ToDoubleOrNaN(value), 1e-62);
}

// The algorithm in x87 arithmetic: digit by digit, then one multiplication
// or division by the nearest extended power of ten, then to double.
TEST(RealFormAgainstX87, RandomTokens) {
#if PRAC_HAVE_X87_REFERENCE
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        std::string digits;
        // Up to 30 digits, more than the 64-bit significand of an extended number can hold, so
        // that the rounding at each digit is tested as well.
        const std::uint64_t count = 1 + random() % 30;
        for (std::uint64_t d = 0; d < count; ++d) digits += static_cast<char>('0' + random() % 10);
        // From no fraction digits to all of them; with all, the token begins with the point.
        const auto fraction = static_cast<std::size_t>(random() % (count + 1));
        // Exponents run from -400 to 399, across both ends of the double range. Every 50th token
        // gets 4500 more, 4100 to 4899, where any nonzero value is too large for a double.
        const int exponent = static_cast<int>(random() % 800) - 400 + (i % 50 == 0 ? 4500 : 0);
        // For example digits 12345 with fraction 2 and exponent 7 make "123.45e7"; the reference
        // below takes 12345 and the power 7 - 2 = 5.
        std::string token = digits.substr(0, digits.size() - fraction);
        if (fraction > 0) token += "." + digits.substr(digits.size() - fraction);
        token += "e" + std::to_string(exponent);

        long double v = 0;
        // The point is ignored here and accounted for in the power. The order of operations
        // matters, because each step may round and the parser has to round the same way.
        for (const char c : digits) v = v * 10 + (c - '0');
        const int power = exponent - static_cast<int>(fraction);
        if (v != 0 && power > 0) v *= LongPowerOfTen(power);
        // Divides instead of multiplying by a negative power, since a tenth and its powers have no
        // exact binary form and would round differently.
        if (v != 0 && power < 0) v /= LongPowerOfTen(-power);

        Extended value;
        const RealToken result = ParseRealToken(token.data(), static_cast<int>(token.size()), value);
        if (std::isinf(v)) {
            EXPECT_EQ(static_cast<int>(result), static_cast<int>(RealToken::Overflow)) << token;
            continue;
        }
        ASSERT_EQ(static_cast<int>(result), static_cast<int>(RealToken::Accepted)) << token;
        double stored;
        const bool fits = ToDouble(value, stored);
        const double reference = static_cast<double>(v);
        EXPECT_EQ(fits, !std::isinf(reference)) << token;
        // Without a fit there is nothing to compare, and stored may not have been set.
        if (fits) {
            EXPECT_EQ(stored, reference) << token;
        }
        if (HasFailure()) break;
    }
#else
    GTEST_SKIP() << NoX87Reference;
#endif
}

}  // namespace

/*
 * Converts between doubles and decimal text by dividing big integers, never by floating-point
 * arithmetic. ParseDecimal gathers the digits and a decimal exponent, and NearestDouble scales
 * their ratio to a 64-bit quotient and rounds it once. FormatShortest splits a double's bits,
 * finds the decimal place of its first digit and searches for the fewest digits that work, testing
 * each candidate with that same NearestDouble, so writing and reading cannot disagree. The big
 * values sit in fixed arrays without a capacity check; NearestDouble's early range tests keep its
 * powers of ten small enough for them.
 */
#include "numeric/decimal.h"

#include <cstring>

#include "platform/portability.h"

namespace {

// A non-negative integer of up to Capacity 32-bit limbs, least significant
// first: enough for every step below (at most about 4000 bits).
struct BigNumber {
    static constexpr int Capacity = 160;
    // Limbs from `count` up are uninitialized, so an operation must write a limb before it raises
    // `count` past it.
    std::uint32_t limb[Capacity];
    int count = 0;  // limbs in use; the top one is non-zero

    explicit BigNumber(std::uint64_t value = 0) {
        while (value != 0) {
            limb[count++] = static_cast<std::uint32_t>(value);
            value >>= 32;
        }
    }

    bool IsZero() const { return count == 0; }

    // LeadingZeros counts within 64 bits, so 32 come off for a 32-bit limb. The value 1 has 63 of
    // them: 32 - (63 - 32) = 1 bit.
    int BitLength() const {
        if (count == 0) return 0;
        return 32 * (count - 1) + 32 - (portability::LeadingZeros(limb[count - 1]) - 32);
    }

    // The factor must not be 0, or zero limbs would stay on top. A limb's product plus carry is at
    // most (2^32 - 1)^2 + 2^32 - 1, which fits 64 bits, so one new limb is enough.
    void MultiplySmall(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb[i]) * factor + carry;
            limb[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limb[count++] = static_cast<std::uint32_t>(carry);
    }

    // On an empty number the loop does not run and the addend becomes the first limb; adding 0
    // leaves it empty. ParseDecimal builds its digits up from zero this way.
    void AddSmall(std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (int i = 0; i < count && carry != 0; ++i) {
            const std::uint64_t sum = static_cast<std::uint64_t>(limb[i]) + carry;
            limb[i] = static_cast<std::uint32_t>(sum);
            carry = sum >> 32;
        }
        if (carry != 0) limb[count++] = static_cast<std::uint32_t>(carry);
    }

    // 10^power as 5^power, then a shift by power.
    void MultiplyPowerOfTen(int power) {
        // Power 30, for example, multiplies by 5^13, 5^13 and 5^4 and then shifts by 30.
        for (int remaining = power; remaining > 0;) {
            const int step = remaining < 13 ? remaining : 13;  // 5^13 < 2^32
            std::uint32_t factor = 1;
            for (int i = 0; i < step; ++i) factor *= 5;
            MultiplySmall(factor);
            remaining -= step;
        }
        ShiftLeft(power);
    }

    void ShiftLeft(int bits) {
        if (count == 0 || bits == 0) return;
        const int limbs = bits / 32, rest = bits % 32;
        // With rest 0 the carry would need a shift by 32, which is undefined for a 32-bit limb.
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (int i = 0; i < count; ++i) {
                const std::uint32_t next = limb[i] >> (32 - rest);
                limb[i] = (limb[i] << rest) | carry;
                carry = next;
            }
            if (carry != 0) limb[count++] = carry;
        }
        if (limbs != 0) {
            // The two ranges can overlap, hence memmove; the low limbs it vacates still hold old
            // values until they are zeroed.
            std::memmove(limb + limbs, limb, sizeof limb[0] * static_cast<std::size_t>(count));
            std::memset(limb, 0, sizeof limb[0] * static_cast<std::size_t>(limbs));
            count += limbs;
        }
    }

    // Drops the lowest bit. At most one limb can empty per step, so a single test keeps the top
    // limb non-zero.
    void ShiftRightOne() {
        for (int i = 0; i < count; ++i) {
            limb[i] = (limb[i] >> 1) | (i + 1 < count ? limb[i + 1] << 31 : 0);
        }
        if (count > 0 && limb[count - 1] == 0) --count;
    }

    // this - other, for this >= other.
    void Subtract(const BigNumber& other) {
        // A difference is never below -2^32, so adding 2^32 once brings it back into a limb's
        // range. Leading zero limbs are removed afterwards, since Compare relies on `count`.
        std::int64_t borrow = 0;
        for (int i = 0; i < count; ++i) {
            std::int64_t difference = static_cast<std::int64_t>(limb[i]) - borrow -
                                      (i < other.count ? static_cast<std::int64_t>(other.limb[i]) : 0);
            borrow = difference < 0 ? 1 : 0;
            if (difference < 0) difference += std::int64_t{1} << 32;
            limb[i] = static_cast<std::uint32_t>(difference);
        }
        while (count > 0 && limb[count - 1] == 0) --count;
    }
};

// The limb counts can decide alone because the top limb in use is never zero.
int Compare(const BigNumber& a, const BigNumber& b) {
    if (a.count != b.count) return a.count < b.count ? -1 : 1;
    for (int i = a.count - 1; i >= 0; --i) {
        if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
}

// numerator / denominator for a quotient below 2^64; the remainder stays
// in `numerator`.
std::uint64_t DivideSmallQuotient(BigNumber& numerator, const BigNumber& denominator) {
    // Binary long division: the denominator starts 63 places up and comes down one place a turn,
    // and each subtraction sets one quotient bit. For 7 / 2, the 4 fits and leaves 3, then the 2
    // fits and leaves 1: quotient 3, remainder 1.
    BigNumber shifted = denominator;
    shifted.ShiftLeft(63);
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        if (Compare(numerator, shifted) >= 0) {
            numerator.Subtract(shifted);
            quotient |= std::uint64_t{1} << bit;
        }
        shifted.ShiftRightOne();
    }
    return quotient;
}

constexpr std::uint64_t InfinityBits = 0x7FF0000000000000u;

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The nearest double to digits * 10^exponent (digits > 0, positive), or
// false when that lies beyond the largest double.
bool NearestDouble(const BigNumber& digits, int digitCount, int exponent, std::uint64_t& bits) {
    // Far outside the double range the answer needs no arithmetic.
    if (digitCount + exponent > 310) return false;
    // The value is below 10^(digitCount + exponent), here under 1e-330, while half the smallest
    // double is about 2.5e-324.
    if (digitCount + exponent < -330) {
        bits = 0;
        return true;
    }
    BigNumber numerator = digits, denominator(1);
    if (exponent >= 0) {
        numerator.MultiplyPowerOfTen(exponent);
    } else {
        denominator.MultiplyPowerOfTen(-exponent);
    }
    // Scale the quotient into [2^63, 2^64): then value = quotient * 2^-shift.
    int shift = 63 - (numerator.BitLength() - denominator.BitLength());
    // Only left shifts are used, on whichever side needs it, so no bit is lost and the ratio stays
    // exact.
    if (shift > 0) {
        numerator.ShiftLeft(shift);
    } else {
        denominator.ShiftLeft(-shift);
    }
    BigNumber low = denominator;
    low.ShiftLeft(63);
    // Bit lengths fix the ratio only to between 2^62 and 2^64, so one more doubling may be due.
    // For 1 / 10 the first shift is 66, but 2^66 is less than 10 * 2^63, so it becomes 67. That
    // makes exponent2 -4, and 2^-4 <= 0.1 < 2^-3.
    if (Compare(numerator, low) < 0) {
        numerator.ShiftLeft(1);
        ++shift;
    }
    const std::uint64_t quotient = DivideSmallQuotient(numerator, denominator);
    // A remainder means the true value lies slightly above the quotient, so what looks like an
    // exact half is more than half.
    const bool sticky = !numerator.IsZero();

    const int exponent2 = 63 - shift;  // 2^exponent2 <= value < 2^(exponent2 + 1)
    if (exponent2 > 1023) return false;
    int drop = 11;  // 64 bits to the 53 of a normal double, more for a subnormal one
    // A subnormal has fewer bits to keep: at exponent2 = -1074 drop is 63, which leaves just the
    // leading 1, the smallest double.
    if (exponent2 < -1022) drop += -1022 - exponent2;
    if (drop > 64) {
        bits = 0;  // below half the smallest double
        return true;
    }
    // At drop 64 the value is at least half the smallest double but below it: nothing is kept and
    // bit 63 becomes the round bit. The case is separate because shifting 64 bits by 64 is
    // undefined.
    std::uint64_t mantissa = drop == 64 ? 0 : quotient >> drop;
    const bool roundBit = ((quotient >> (drop - 1)) & 1) != 0;
    const bool rest = (drop > 1 && (quotient & ((std::uint64_t{1} << (drop - 1)) - 1)) != 0) || sticky;
    // Exactly half goes up only from an odd mantissa, which makes the result even.
    if (roundBit && (rest || (mantissa & 1) != 0)) ++mantissa;
    // Bit 52 of a normal mantissa is implied by the format, so it is taken off again: 1.0 has
    // exponent2 0 and mantissa 2^52, which leaves just 1023 in the exponent field.
    if (exponent2 >= -1022) {
        // A carry to 2^53 moves into the exponent field by itself.
        bits = (static_cast<std::uint64_t>(exponent2 + 1023) << 52) + mantissa - (std::uint64_t{1} << 52);
    } else {
        bits = mantissa;
    }
    // Rounding up from the largest double carries into the pattern of infinity, which counts as
    // out of range.
    return bits < InfinityBits;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Significant digits kept; past them only whether any is non-zero matters,
// which one more digit records. 768 digits decide every halfway case.
constexpr int MaxSignificantDigits = 800;

}  // namespace

// The number is kept as digits * 10^exponent while the characters pass: "12.50" becomes 1250 and
// -2. `value` is written only when the text is accepted.
DecimalReading ParseDecimal(const char* text, std::size_t length, bool comma, double& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    BigNumber digits;
    int digitCount = 0;        // significant digits taken into `digits`
    bool droppedNonZero = false;
    long long exponent = 0;    // of the last digit taken
    bool anyDigit = false, fraction = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c == '.' || (comma && c == ',')) {
            // A second mark of either kind is refused, so "1.234,5" fails even with `comma` on.
            if (fraction) return DecimalReading::Rejected;
            fraction = true;
            continue;
        }
        if (!IsDigit(c)) break;
        anyDigit = true;
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Leading zeros take no room in `digits`; "0.05" ends as digit 5 with exponent -2.
        if (digitCount == 0 && digit == 0) {
            if (fraction) --exponent;  // a leading zero after the mark
            continue;
        }
        if (digitCount < MaxSignificantDigits) {
            digits.MultiplySmall(10);
            digits.AddSmall(digit);
            ++digitCount;
            if (fraction) --exponent;
        } else {
            // A dropped digit before the mark still makes the number ten times larger, so it
            // raises the exponent; after the mark only its being non-zero counts.
            droppedNonZero = droppedNonZero || digit != 0;
            if (!fraction) ++exponent;
        }
    }
    // Refuses empty text, "-", "." and "e5", while "5." and ".5" pass.
    if (!anyDigit) return DecimalReading::Rejected;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < length && (text[i] == '+' || text[i] == '-')) exponentNegative = text[i++] == '-';
        if (i == length || !IsDigit(text[i])) return DecimalReading::Rejected;
        long long written = 0;
        for (; i < length && IsDigit(text[i]); ++i) {
            written = written * 10 + (text[i] - '0');
            if (written > 100000) written = 100000;  // decided long before: zero or too large
        }
        exponent += exponentNegative ? -written : written;
    }
    if (i != length) return DecimalReading::Rejected;

    std::uint64_t bits = 0;
    // With zeros only, `bits` stays 0 whatever the exponent: "0e999" is 0 and "-0.0" keeps its
    // sign below.
    if (digitCount > 0) {
        if (droppedNonZero) {  // one more digit stands for the rest
            digits.MultiplySmall(10);
            digits.AddSmall(1);
            ++digitCount;
            --exponent;
        }
        // Brings the exponent into int range and leaves room for NearestDouble to add digitCount
        // to it without overflow.
        const int clamped = exponent > 100000 ? 100000 : exponent < -100000 ? -100000 : static_cast<int>(exponent);
        if (!NearestDouble(digits, digitCount, clamped, bits)) return DecimalReading::Overflow;
    }
    if (negative) bits |= std::uint64_t{1} << 63;
    value = FromBits(bits);
    return DecimalReading::Accepted;
}

namespace {

// digits * 10^exponent reads back as exactly `bits` (positive).
bool ReadsBackAs(std::uint64_t digits, int exponent, std::uint64_t bits) {
    int count = 0;
    for (std::uint64_t rest = digits; rest != 0; rest /= 10) ++count;
    std::uint64_t nearest = 0;
    // NearestDouble is false for a candidate rounded up past the largest double, so such a
    // candidate is turned down too.
    return NearestDouble(BigNumber(digits), count, exponent, nearest) && nearest == bits;
}

int DigitCount(std::uint64_t value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

}  // namespace

std::uint32_t FormatShortest(double value, char mark, char (&text)[MaxShortestText]) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::uint32_t length = 0;
    // The sign comes from the bits because -0 compares equal to 0.
    if ((bits >> 63) != 0) text[length++] = '-';
    bits &= ~(std::uint64_t{1} << 63);
    if (bits == 0) {
        text[length++] = '0';
        return length;
    }
    // value = mantissa * 2^exponent2
    const int biased = static_cast<int>(bits >> 52);
    // A normal double has an implied bit 52: 1.0 becomes 2^52 with exponent2 -52. Subnormals lack
    // that bit and share the exponent -1074.
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent2 = biased == 0 ? -1074 : biased - 1075;

    // The decimal exponent of the first digit: estimated, then made exact.
    const int binaryPlace = exponent2 + 63 - portability::LeadingZeros(mantissa);
    // The estimate can be one too low, which the loop below corrects. For 1000, binaryPlace is 9
    // and 9 * 78913 / 2^18 is about 2.7, so place starts at 2; the first digit then comes out as
    // 10 and place becomes 3.
    int place = static_cast<int>((static_cast<long long>(binaryPlace) * 78913) >> 18);  // * log10(2)
    auto scaled = [&](int digits, BigNumber& remainder, BigNumber& denominator) {
        // floor(value * 10^(digits - 1 - place)), with the remainder over the denominator
        const int power = digits - 1 - place;
        // Both numbers are rebuilt on each call, since the division uses up its numerator. For
        // 25000.5, place is 4; three digits make power -2 and the quotient 250.
        remainder = BigNumber(mantissa);
        denominator = BigNumber(1);
        if (exponent2 >= 0) {
            remainder.ShiftLeft(exponent2);
        } else {
            denominator.ShiftLeft(-exponent2);
        }
        if (power >= 0) {
            remainder.MultiplyPowerOfTen(power);
        } else {
            denominator.MultiplyPowerOfTen(-power);
        }
        return DivideSmallQuotient(remainder, denominator);
    };
    BigNumber remainder, denominator;
    for (;;) {
        const std::uint64_t first = scaled(1, remainder, denominator);
        if (first >= 10) {
            ++place;
        } else if (first == 0) {
            --place;
        } else {
            break;
        }
    }

    // The decimal of `digits` significant digits that reads back, the nearer
    // of the two neighbours first; false when neither does.
    auto readsBack = [&](int digits, std::uint64_t& chosen, int& exponent) {
        const std::uint64_t lower = scaled(digits, remainder, denominator);
        exponent = place - digits + 1;
        // With no remainder the decimal is exact, and a neighbour could only be farther off.
        if (remainder.IsZero()) {
            chosen = lower;
            return ReadsBackAs(lower, exponent, bits);
        }
        // Doubling the remainder compares the cut-off part with one half; a tie prefers the even
        // digit.
        remainder.ShiftLeft(1);
        const int side = Compare(remainder, denominator);
        const bool upperFirst = side > 0 || (side == 0 && (lower & 1) != 0);
        const std::uint64_t candidates[2] = {upperFirst ? lower + 1 : lower, upperFirst ? lower : lower + 1};
        // The farther neighbour can succeed where the nearer fails: at a power of two the doubles
        // below lie half as far apart as those above.
        for (const std::uint64_t candidate : candidates) {
            if (ReadsBackAs(candidate, exponent, bits)) {
                chosen = candidate;
                return true;
            }
        }
        return false;
    };
    // A decimal that reads back stays one with more digits: search the count.
    int fewest = 1, most = 17;
    std::uint64_t chosen = 0;
    int chosenExponent = 0;
    // 17 digits are enough for any double, so that bound is never tested; at most five probes are
    // needed.
    while (fewest < most) {
        const int middle = (fewest + most) / 2;
        if (readsBack(middle, chosen, chosenExponent)) {
            most = middle;
        } else {
            fewest = middle + 1;
        }
    }
    // The last probe may have failed, leaving chosenExponent from that count and `chosen` from an
    // earlier one; this run makes them match.
    readsBack(fewest, chosen, chosenExponent);
    // Rounding up can add a digit: the double for 1e23 lies just below it, so one digit gives 9 +
    // 1 = 10 with exponent 22, which becomes 1 with exponent 23.
    while (chosen % 10 == 0) {
        chosen /= 10;
        ++chosenExponent;
    }

    char digits[20];
    const int count = DigitCount(chosen);
    for (int i = count - 1; i >= 0; --i, chosen /= 10) digits[i] = static_cast<char>('0' + chosen % 10);
    // Worked out anew because that carry can move the first digit past `place`. For 25000.5,
    // digits 250005 with exponent -1 give 6 - 1 - 1 = 4.
    const int first = chosenExponent + count - 1;  // value = d.ddd * 10^first
    // The longest text is a sign, "0", the mark, five zeros and 17 digits: 25 characters, within
    // MaxShortestText.
    auto put = [&](char c) { text[length++] = c; };
    if (first >= -6 && first < 21) {
        if (first < 0) {
            put('0');
            put(mark);
            // With `first` at -4 and digits 12 this puts three zeros: 0.00012.
            for (int i = 0; i < -first - 1; ++i) put('0');
            for (int i = 0; i < count; ++i) put(digits[i]);
        } else {
            // Digits that end before the units place are filled up with zeros: 2 with `first` at 4
            // gives 20000, and no mark follows.
            for (int i = 0; i <= first; ++i) put(i < count ? digits[i] : '0');
            if (first < count - 1) {
                put(mark);
                for (int i = first + 1; i < count; ++i) put(digits[i]);
            }
        }
    } else {
        put(digits[0]);
        if (count > 1) {
            put(mark);
            for (int i = 1; i < count; ++i) put(digits[i]);
        }
        put('e');
        put(first < 0 ? '-' : '+');
        // The exponent's digits come out lowest first and are put in reverse; a double's decimal
        // exponent has at most three.
        char exponentDigits[4];
        int exponentCount = 0;
        for (int rest = first < 0 ? -first : first; rest != 0 || exponentCount == 0; rest /= 10)
            exponentDigits[exponentCount++] = static_cast<char>('0' + rest % 10);
        while (exponentCount > 0) put(exponentDigits[--exponentCount]);
    }
    // No NUL is written; the length alone marks the end.
    return length;
}

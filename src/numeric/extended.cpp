#include "numeric/extended.h"

#include <bit>

#include "portability/portability.h"

namespace numeric {

namespace {

// Rounds value / 2^shift to nearest, ties to even, for 1 <= shift <= 64.
std::uint64_t RoundShift(std::uint64_t value, int shift) {
    // A shift by 64 is undefined in C++, so that case is spelled out: nothing is kept and all of
    // value is lost. Ties go to the even neighbour: 5 shifted by 1 is 2.5 and gives 2, while 7 is
    // 3.5 and gives 4.
    const std::uint64_t kept = shift == 64 ? 0 : value >> shift;
    const std::uint64_t lost = shift == 64 ? value : value & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return (lost > half || (lost == half && (kept & 1) != 0)) ? kept + 1 : kept;
}

// A result whose significand is (high:low) / 2^64 with bit 63 of `high` set,
// rounded to 64 bits; `sticky` tells of non-zero bits lost below `low`.
Extended RoundWide(std::uint64_t high, std::uint64_t low, bool sticky, std::int32_t exponent, bool negative) {
    // The top bit of low is worth half a unit of high. Alone it is a tie, and high goes up only if
    // odd; any further bit makes it more than half. Without sticky, a value just above a tie would
    // be taken for one.
    const bool roundBit = (low >> 63) != 0;
    const bool rest = (low << 1) != 0 || sticky;
    if (roundBit && (rest || (high & 1) != 0)) {
        ++high;
        if (high == 0) {  // 0xFF..F + 1: the significand becomes a power of two
            high = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    Extended result;
    result.significand = high;
    result.exponent = exponent;
    result.negative = negative;
    return result;
}

Extended Zero(bool negative) {
    Extended zero;
    zero.negative = negative;
    return zero;
}

}  // namespace

// Shifts the highest set bit up to bit 63: 10 has 60 leading zeros, so the significand is 10 << 60
// and the exponent 3. Zero leaves early, as it has no such bit and the shift would be by 64.
Extended ExtendedFromInteger(std::uint64_t value) {
    Extended result;
    if (value == 0) return result;
    const int zeros = std::countl_zero(value);
    result.significand = value << zeros;
    result.exponent = 63 - zeros;
    return result;
}

// A NaN shares its exponent field with infinity and comes out as infinite here, so a caller that
// must tell them apart tests first, as FormatReal does.
Extended ExtendedFromDouble(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        Extended infinite;
        infinite.infinite = true;
        infinite.negative = negative;
        return infinite;
    }
    Extended result;
    if (biased == 0) {
        result = ExtendedFromInteger(fraction);  // subnormal: fraction * 2^-1074
        if (fraction != 0) result.exponent -= 1074;
    } else {
        // A normal double leaves out its leading 1; it goes back in at bit 52, and the shift by 11
        // takes it to bit 63. For 1.0 the exponent field is 1023, which gives exponent 0 and
        // significand 2^63.
        result.significand = ((std::uint64_t{1} << 52) | fraction) << 11;
        result.exponent = biased - 1023;
    }
    result.negative = negative;
    return result;
}

Extended Multiply(const Extended& a, const Extended& b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0 || b.significand == 0) return Zero(negative);
    std::uint64_t high, low;
    portability::MultiplyWide(a.significand, b.significand, high, low);
    std::int32_t exponent = a.exponent + b.exponent;
    // Two significands in [2^63, 2^64) have a product in [2^126, 2^128). 1.5 * 1.5 = 2.25 reaches
    // bit 127 and raises the exponent; 1 * 1 stops at bit 126 and is shifted up by one to set bit
    // 63 of high again.
    if ((high >> 63) != 0) {
        ++exponent;
    } else {
        high = (high << 1) | (low >> 63);
        low <<= 1;
    }
    return RoundWide(high, low, false, exponent, negative);
}

Extended Divide(const Extended& a, const Extended& b) {
    const bool negative = a.negative != b.negative;
    if (a.significand == 0) return Zero(negative);
    std::uint64_t remainder;
    std::uint64_t high;
    std::int32_t exponent = a.exponent - b.exponent;
    // The dividend is a's significand times 2^63 or 2^64, chosen so that the quotient has exactly
    // 64 bits. In both cases its high word is below the divisor; otherwise the quotient would not
    // fit.
    if (a.significand >= b.significand) {  // quotient in [1, 2)
        high = portability::DivideWide(a.significand >> 1, a.significand << 63, b.significand, remainder);
    } else {  // quotient in (1/2, 1)
        high = portability::DivideWide(a.significand, 0, b.significand, remainder);
        --exponent;
    }
    // Dividing the remainder again gives the next 64 quotient bits. Of what still remains it only
    // matters whether it is zero.
    const std::uint64_t low = portability::DivideWide(remainder, 0, b.significand, remainder);
    return RoundWide(high, low, remainder != 0, exponent, negative);
}

Extended Add(const Extended& a, const Extended& b) {
    // The exponent of a zero says nothing about its size, so zeros leave before exponents are
    // compared.
    if (a.significand == 0) return b;
    if (b.significand == 0) return a;
    const Extended& larger = a.exponent >= b.exponent ? a : b;
    const Extended& smaller = a.exponent >= b.exponent ? b : a;
    const std::int64_t distance = static_cast<std::int64_t>(larger.exponent) - smaller.exponent;
    // The smaller significand, aligned below the larger one's in 128 bits.
    std::uint64_t high = 0, low = 0;
    bool sticky = false;
    const std::uint64_t s = smaller.significand;
    // Distances 0, 64 and from 128 on have their own branches because a shift by 64 or more is
    // undefined. From 128 on the smaller value lies wholly below low and can only influence the
    // rounding.
    if (distance == 0) {
        high = s;
    } else if (distance < 64) {
        high = s >> distance;
        low = s << (64 - distance);
    } else if (distance == 64) {
        low = s;
    } else if (distance < 128) {
        low = s >> (distance - 64);
        sticky = (s << (128 - distance)) != 0;
    } else {
        sticky = true;
    }
    std::int32_t exponent = larger.exponent;
    std::uint64_t sumHigh = larger.significand + high;
    // An unsigned sum smaller than one of its terms has wrapped. The carry comes back as bit 63
    // after a shift to the right: 1 + 1 adds 2^63 twice, wraps to 0, and ends as 2^63 with the
    // exponent one higher.
    if (sumHigh < high) {  // carry out of bit 127: one more bit of magnitude
        sticky = sticky || (low & 1) != 0;
        low = (low >> 1) | (sumHigh << 63);
        sumHigh = (sumHigh >> 1) | (std::uint64_t{1} << 63);
        ++exponent;
    }
    return RoundWide(sumHigh, low, sticky, exponent, larger.negative);
}

namespace {

// 10^power rounded once from its exact value.
Extended ComputePowerOfTen(int power) {
    // 10^n = 5^n * 2^n; 5^n is exact in 64 bits up to n = 27.
    if (power <= 27) {
        // The factor 2^n is a mere addition to the exponent, so these powers are exact.
        std::uint64_t five = 1;
        for (int i = 0; i < power; ++i) five *= 5;
        Extended result = ExtendedFromInteger(five);
        result.exponent += power;
        return result;
    }
    // Beyond that, 5^n exactly in 32-bit limbs, then rounded once.
    constexpr int MaxLimbs = 400;  // 5^5200 needs 12073 bits
    std::uint32_t limbs[MaxLimbs];
    int count = 1;
    limbs[0] = 1;
    for (int remaining = power; remaining > 0;) {
        // Thirteen fives are the most that fit a 32-bit factor, so limb * factor + carry stays
        // below 2^64 and the last carry fits one limb.
        const int step = remaining < 13 ? remaining : 13;  // 5^13 < 2^32
        std::uint64_t factor = 1;
        for (int i = 0; i < step; ++i) factor *= 5;
        std::uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint64_t product = limbs[i] * factor + carry;
            limbs[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs[count++] = static_cast<std::uint32_t>(carry);
        remaining -= step;
    }
    // The top 128 bits as (high:low), and whether anything below them is set.
    const int topZeros = std::countl_zero(limbs[count - 1]);
    // The length of 5^power in bits. bitAt yields 0 for negative positions, which pads short
    // numbers: 5^28 has 66 bits, so the last 62 of the 128 are zeros.
    const int bits = count * 32 - topZeros;
    auto bitAt = [&](int index) -> std::uint64_t { return index < 0 ? 0 : (limbs[index / 32] >> (index % 32)) & 1; };
    std::uint64_t high = 0, low = 0;
    for (int i = 0; i < 64; ++i) high = (high << 1) | bitAt(bits - 1 - i);
    for (int i = 64; i < 128; ++i) low = (low << 1) | bitAt(bits - 1 - i);
    bool sticky = false;
    for (int i = 0; i < bits - 128 && !sticky; ++i) sticky = bitAt(i) != 0;
    // 5^power lies in [2^(bits - 1), 2^bits), hence bits - 1; the factor 2^power adds the rest.
    return RoundWide(high, low, sticky, bits - 1 + power, false);
}

// Each power is computed exactly once, on first use: a fixed table, no allocation.
Extended powerCache[MaxPowerOfTen + 1];
bool powerCached[MaxPowerOfTen + 1];

}  // namespace

// The index is not checked: power must be from 0 to MaxPowerOfTen. ParseRealToken stays inside
// through its PowerLimit, so a limit above 5200 needs a larger table and more limbs.
Extended PowerOfTen(int power) {
    if (!powerCached[power]) {
        powerCache[power] = ComputePowerOfTen(power);
        powerCached[power] = true;
    }
    return powerCache[power];
}

bool BeyondExtendedRange(const Extended& value) {
    return value.infinite || (value.significand != 0 && value.exponent > ExtendedMaxExponent);
}

std::uint64_t RoundToInteger(const Extended& value) {
    // Below exponent -1 the value is under a half. At -1 the shift is 64: 0.5 is a tie and goes to
    // 0, 0.75 goes to 1. The sign is not looked at.
    if (value.significand == 0 || value.exponent < -1) return 0;
    if (value.exponent >= 63) return value.significand;
    return RoundShift(value.significand, 63 - value.exponent);
}

bool ToDouble(const Extended& value, double& result) {
    std::uint64_t bits = 0;
    if (value.infinite) {
        bits = 0x7FF0000000000000u;
    } else if (value.significand != 0) {
        if (value.exponent > 1023) return false;
        // 53 bits for a normal double, fewer for a subnormal one.
        const std::int64_t shift =
            11 + (value.exponent < -1022 ? -1022 - static_cast<std::int64_t>(value.exponent) : 0);
        // A subnormal double loses one bit for each power of two below -1022. 2^-1074 has shift 63
        // and gives 1, the smallest double; 2^-1075 has shift 64, a tie, and gives 0; beyond that
        // all is under half.
        const std::uint64_t mantissa = shift > 64 ? 0 : RoundShift(value.significand, static_cast<int>(shift));
        if (value.exponent >= -1022) {
            // A rounding carry to 2^53 moves into the exponent field by itself.
            bits = (static_cast<std::uint64_t>(value.exponent + 1023) << 52) + mantissa - (std::uint64_t{1} << 52);
        } else {
            // A mantissa rounded up to 2^52 becomes the smallest normal double by itself.
            bits = mantissa;
        }
        // Rounding up at exponent 1023 can carry into the pattern of infinity. A finite value must
        // not turn into that, so it is reported as too large and `result` stays as it was.
        if (bits >= 0x7FF0000000000000u) return false;
    }
    if (value.negative) bits |= std::uint64_t{1} << 63;
    result = std::bit_cast<double>(bits);
    return true;
}

}  // namespace numeric

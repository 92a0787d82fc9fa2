// Binary floating point with a 64-bit significand, every operation rounded
// to nearest with ties to even: the precision that the salary text and the
// real-number input are defined in. Done in integers, so every compiler and
// processor gives the same bits (long double is not 64-bit everywhere).
//
// The exponent is not bounded; callers test the extended range where it
// matters. Values are zero, finite or infinite; there is no NaN.
#pragma once

#include <cstdint>

namespace numeric {

struct Extended {
    std::uint64_t significand = 0;  // bit 63 set, or 0 for zero
    std::int32_t exponent = 0;      // value = significand * 2^(exponent - 63)
    bool negative = false;
    bool infinite = false;
};

// The largest binary exponent of the extended format (about 1.19e4932).
constexpr std::int32_t ExtendedMaxExponent = 16383;

Extended ExtendedFromInteger(std::uint64_t value);
// Exact for every finite double (subnormals included).
Extended ExtendedFromDouble(double value);

Extended Multiply(const Extended& a, const Extended& b);
Extended Divide(const Extended& a, const Extended& b);  // b not zero
Extended Add(const Extended& a, const Extended& b);     // both non-negative

// The nearest 64-bit-significand value of 10^power, 0 <= power <= 5200.
Extended PowerOfTen(int power);
constexpr int MaxPowerOfTen = 5200;

bool BeyondExtendedRange(const Extended& value);

// The nearest integer, ties to even; the value must be below 2^64.
std::uint64_t RoundToInteger(const Extended& value);

// The nearest double. False when a finite value is too large for a double
// (an infinite value converts to infinity without complaint).
bool ToDouble(const Extended& value, double& result);

}  // namespace numeric

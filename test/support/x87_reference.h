// Where long double is the x87 extended format (64-bit significand, as on
// x86-64 Linux), it is an independent reference for the software arithmetic.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "numeric/extended.h"

// Why the comparisons with it are skipped where it is not.
constexpr const char* NoX87Reference =
    "long double is not the x87 extended format here: there is no independent reference to compare with";

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define PRAC_HAVE_X87_REFERENCE 1

inline long double ToLongDouble(const numeric::Extended& value) {
    if (value.infinite) return value.negative ? -HUGE_VALL : HUGE_VALL;
    const long double magnitude = std::ldexp(static_cast<long double>(value.significand), value.exponent - 63);
    return value.negative ? -magnitude : magnitude;
}

// The nearest long double to 10^power, as the C library reads it.
inline long double LongPowerOfTen(int power) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", power);
    return std::strtold(text, nullptr);
}

// The salary digits in x87 arithmetic: scale by powers of ten, multiply by
// 10^17, round to an integer with ties to even.
inline std::uint64_t ReferenceSalaryDigits(double magnitude, int& scale) {
    long double s = magnitude;
    scale = 0;
    if (magnitude >= 10) {
        for (;;) {
            int e;
            std::frexp(s, &e);
            const int k = ((e - 1) * 19728) >> 16;
            if (k <= 0) break;
            s /= LongPowerOfTen(k);
            scale += k;
        }
    }
    return static_cast<std::uint64_t>(std::nearbyint(s * LongPowerOfTen(17)));
}
#else
#define PRAC_HAVE_X87_REFERENCE 0
#endif

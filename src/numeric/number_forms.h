// The forms that number tokens must match. Tokens are ASCII; any other
// byte rejects them.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

namespace numeric {

// Whether a byte is a decimal digit; a digit's value in `base` (up to 16,
// either case), or -1. Every reader of numbers in the programs uses these.
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int DigitValue(char c, int base);

// Decimal within the 32-bit range, or hexadecimal after "$", "x", "X",
// "0x" or "0X" up to FFFFFFFF taken as two's complement; an optional sign.
bool ParseIntegerToken(const char* token, int length, std::int32_t& value);

enum class RealToken { Accepted, Rejected, Overflow };

// [sign] digits [. digits] [e [sign] digits], the value built digit by
// digit in extended precision and scaled by one rounded power of ten.
// Overflow: the scaled value lies beyond even the extended range.
RealToken ParseRealToken(const char* token, int length, Extended& value);

}  // namespace numeric

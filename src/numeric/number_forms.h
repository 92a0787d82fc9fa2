// The forms that number tokens must match. Tokens are ASCII; any other
// byte rejects them.
#pragma once

#include <cstdint>

#include "numeric/extended.h"

// Decimal within the 32-bit range, or hexadecimal after "$", "x", "X",
// "0x" or "0X" up to FFFFFFFF taken as two's complement; an optional sign.
bool ParseIntegerToken(const char* token, int length, std::int32_t& value);

enum class RealToken { Accepted, Rejected, Overflow };

// [sign] digits [. digits] [e [sign] digits], the value built digit by
// digit in extended precision and scaled by one rounded power of ten.
// Overflow: the scaled value lies beyond even the extended range.
RealToken ParseRealToken(const char* token, int length, Extended& value);

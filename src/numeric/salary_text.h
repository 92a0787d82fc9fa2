// The text of numbers on the screen: a salary in fixed notation with a given
// number of decimals, right-aligned in a field, or in exponent form from
// 2^120 up; and the digits of an integer.
#pragma once

#include <cstdint>

namespace numeric {

// Room for any text FormatReal makes with width and decimals up to 64.
constexpr std::uint32_t MaxRealText = 160;

// Writes the text of `value` into `text`, which has room for MaxRealText
// bytes, and returns its length. Any NaN is written "Nan": refusing a
// signalling one is the caller's business.
std::uint32_t FormatReal(double value, int width, int decimals, char* text);

// The arithmetic core, for a finite magnitude: m = s * 10^scale with
// 1 <= s < 16 (or scale 0 and s = m below 10), and the digits
// round(s * 10^17), every step rounded to 64 significant bits.
std::uint64_t SalaryDigits(double magnitude, int& scale);

// The decimal text of an integer ("-" and digits, at most 11 characters),
// written backwards to end just before `end`; returns where it begins.
char* IntegerText(std::int32_t value, char* end);

// A NaN whose highest fraction bit is clear, and any NaN, told from the
// bytes of the double where it is stored: passed by value through the
// floating-point registers of a 32-bit x86, a signalling NaN arrives quiet.
bool IsSignallingNaN(const double& stored);
bool IsNaN(const double& stored);

}  // namespace numeric

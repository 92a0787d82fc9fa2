// The text of a real item: a salary in fixed notation with a given number
// of decimals, right-aligned in a field, or in exponent form from 2^120 up.
#pragma once

#include <cstdint>

// Room for any text FormatReal makes with width and decimals up to 64.
constexpr std::uint32_t MaxRealText = 160;

// Writes the text of `value` into `text` and returns its length. Any NaN
// is written "Nan": refusing a signalling one is the caller's business.
std::uint32_t FormatReal(double value, int width, int decimals, char (&text)[MaxRealText]);

// A NaN whose highest fraction bit is clear.
bool IsSignallingNaN(double value);
bool IsNaN(double value);

// Doubles as decimal text for exchange with other programs: the shortest
// decimal that reads back as the same double, and the reading of a decimal,
// correctly rounded (the nearest double, ties to even) however many digits
// it has. Exact integer arithmetic, so every compiler and processor agrees.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for any text FormatShortest makes.
constexpr std::uint32_t MaxShortestText = 32;

// The shortest decimal of a finite double that reads back as the same
// double, the nearer one where two of that length do: "0", "-0", "25000.5",
// "1e+21", "5e-324". Fixed notation from 1e-6 up to below 1e21, exponent form
// outside; `mark` separates the decimals ('.', or ',' for a decimal comma).
std::uint32_t FormatShortest(double value, char mark, char (&text)[MaxShortestText]);

enum class DecimalReading { Accepted, Rejected, Overflow };

// Reads [sign] digits [mark digits] [e [sign] digits], with at least one
// digit before the exponent, where the mark is '.' or, when `comma` is
// true, also ','. Overflow: the text names a finite value beyond the
// largest double. Values below the smallest double round, down to zero.
DecimalReading ParseDecimal(const char* text, std::size_t length, bool comma, double& value);

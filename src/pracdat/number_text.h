// pracdat's salaries as text for other programs: the shortest decimal that
// reads back as the same double, and a decimal read correctly rounded (the
// nearest double, ties to even) however many digits it has.
#pragma once

#include <string>

namespace pracdat {

// "0", "-0", "25000.5", "1e+21", "5e-324": fixed notation from 1e-6 up to
// below 1e21, exponent form outside, `mark` between the decimals ('.', or ','
// for a decimal comma). `value` is finite.
std::string ShortestText(double value, char mark);

enum class DecimalReading { Accepted, Rejected, Overflow };

// Reads [sign] digits [mark digits] [e [sign] digits], with at least one
// digit before the exponent, where the mark is '.' or, when `comma` is true,
// also ','. Overflow: a finite value beyond the largest double. A value
// below the smallest one rounds, down to zero.
DecimalReading ReadDecimal(const std::string& text, bool comma, double& value);

}  // namespace pracdat

// Locale-free number text for labels, reprs, messages and documents.
#pragma once

#include <string>

namespace quenlark {

// Fixed-point text with exactly `decimals` digits after the point, correctly rounded from the exact binary
// value (an exact tie goes to the even digit), never in exponent form. NaN is "NaN", infinities are "inf"
// and "-inf"; a negative value that rounds to zero keeps its minus sign ("-0.00").
std::string format_fixed(double value, int decimals);
// The same text appended to `out`, for writers that build long documents.
void append_fixed(std::string& out, double value, int decimals);

// The shortest decimal that reads back as the same value (of the argument's own precision), in plain
// notation without exponent: 640.0 as "640", 1e-7 as "0.0000001". NaN, infinities and negative zero as above.
std::string format_shortest(double value);
std::string format_shortest(float value);
void append_shortest(std::string& out, double value);
void append_shortest(std::string& out, float value);

}  // namespace quenlark

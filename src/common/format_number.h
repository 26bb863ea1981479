// Locale-free number text for labels, reprs and messages.
#pragma once

#include <string>

namespace quenlark {

// Fixed-point text with exactly `decimals` digits after the point, correctly rounded from the exact binary
// value (an exact tie goes to the even digit), never in exponent form. NaN is "NaN", infinities are "inf"
// and "-inf"; a negative value that rounds to zero keeps its minus sign ("-0.00").
std::string format_fixed(double value, int decimals);

}  // namespace quenlark

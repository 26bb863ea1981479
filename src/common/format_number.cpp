#include "common/format_number.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "common/errors.h"

namespace quenlark {

namespace {

// The widest fixed-point text of a double: sign, 309 integer digits, the point and the decimals. The
// shortest plain text of the smallest subnormal (324 decimals) fits as well.
constexpr int kMaxDecimals = 400;
constexpr std::size_t kBufferSize = 1 + 309 + 1 + kMaxDecimals + 8;

// True when the value was written as NaN or an infinity.
bool append_non_finite(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

void append_chars(std::string& out, const char* begin, std::to_chars_result r) {
    if (r.ec != std::errc{}) throw InternalError("number text does not fit its buffer");
    out.append(begin, static_cast<std::size_t>(r.ptr - begin));
}

// The shortest significant digits come from the scientific form and are then spelled out in plain
// notation: the fixed form of to_chars would print the exact binary value of large numbers
// (1e39 as 999999999999999939709166371603178586112) rather than the shortest digits padded with zeros.
template <class T>
void append_shortest_of(std::string& out, T value) {
    if (append_non_finite(out, value)) return;
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (r.ec != std::errc{}) throw InternalError("number text does not fit its buffer");
    const std::string_view sci(buffer, static_cast<std::size_t>(r.ptr - buffer));
    const std::size_t e_at = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_at);
    int exponent = 0;
    std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+'), sci.data() + sci.size(), exponent);
    if (!mantissa.empty() && mantissa[0] == '-') {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (const char c : mantissa)
        if (c != '.') digits.push_back(c);
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else if (digits.size() <= static_cast<std::size_t>(exponent) + 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(exponent) + 1);
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(exponent) + 1);
    }
}

}  // namespace

void append_fixed(std::string& out, double value, int decimals) {
    if (append_non_finite(out, value)) return;
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    char buffer[kBufferSize];
    append_chars(out, buffer,
                 std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals));
}

std::string format_fixed(double value, int decimals) {
    std::string out;
    append_fixed(out, value, decimals);
    return out;
}

void append_shortest(std::string& out, double value) { append_shortest_of(out, value); }
void append_shortest(std::string& out, float value) { append_shortest_of(out, value); }

std::string format_shortest(double value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

std::string format_shortest(float value) {
    std::string out;
    append_shortest(out, value);
    return out;
}

}  // namespace quenlark

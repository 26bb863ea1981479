#include "common/format_number.h"

#include <charconv>
#include <cmath>

#include "common/errors.h"

namespace quenlark {

namespace {

// The widest fixed-point text of a double: sign, 309 integer digits, the point and the decimals.
constexpr int kMaxDecimals = 400;
constexpr std::size_t kBufferSize = 1 + 309 + 1 + kMaxDecimals + 8;

}  // namespace

std::string format_fixed(double value, int decimals) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    char buffer[kBufferSize];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) throw InternalError("fixed-point text does not fit its buffer");
    return std::string(buffer, end);
}

}  // namespace quenlark

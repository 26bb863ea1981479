// The entry of a 256-entry lookup table that a normalised position selects.
#pragma once

#include <cstdint>

namespace quenlark_core {

// round(t * 255) with the product in f32 and halves away from zero, limited to 0..255 (NaN and negative
// values give 0). Rounded by hand: std::round is a library call on the baseline x86-64 instruction set.
inline std::uint32_t lut_index(float t) {
    const float scaled = t * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    const auto whole = static_cast<std::uint32_t>(scaled);      // truncated, 0 to 254
    return whole + (scaled - static_cast<float>(whole) >= 0.5f);  // the fraction is exact below 2^23
}

}  // namespace quenlark_core

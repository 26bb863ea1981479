// The entry of a 256-entry lookup table that a normalised position selects.
#pragma once

#include <cstdint>

namespace quenlark_core {

// round(t * 255) with the product in f32 and halves away from zero, limited to 0..255 (NaN and negative
// values give 0). Rounded by hand, without branches: std::round is a library call on the baseline x86-64
// instruction set, and the colour loops call this for every value.
inline std::uint32_t lut_index(float t) {
    float scaled = t * 255.0f;
    scaled = scaled > 0.0f ? scaled : 0.0f;  // NaN fails the comparison
    scaled = scaled < 255.0f ? scaled : 255.0f;
    const auto whole = static_cast<std::uint32_t>(scaled);
    return whole + (scaled - static_cast<float>(whole) >= 0.5f);  // the fraction is exact below 2^23
}

}  // namespace quenlark_core

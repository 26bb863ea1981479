// The entry of a 256-entry lookup table that a normalised position selects.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numeric.h"

namespace quenlark_core {

// round(t * 255) with the product in f32 and halves away from zero, limited to 0..255 (NaN gives 0).
inline std::uint32_t lut_index(float t) {
    const float scaled = t * 255.0f;
    return std::min<std::uint32_t>(quenlark::saturating_cast<std::uint32_t>(std::round(scaled)), 255);
}

}  // namespace quenlark_core

// Values to RGBA colours through a norm and a lookup table, by the rule colormapped images use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace quenlark::data {

// One colour per value, in order; a value the norm cannot place (not finite after scaling) gives (0, 0, 0, 0).
// A lookup table too short for an entry a value selects throws the "index out of bounds" internal error.
std::vector<quenlark_core::Color> map_colors(std::span<const double> values, std::span<const std::uint8_t> lut,
                                             double vmin, double vmax, std::string_view norm);

}  // namespace quenlark::data

// The value types every colour function shares.
#pragma once

#include <array>
#include <cstdint>

namespace quenlark_color {

// An 8-bit sRGB colour (r, g, b).
using Rgb = std::array<std::uint8_t, 3>;

// Three components of a colour in some space (linear light, XYZ, Lab, Oklab, CAM16-UCS, ...).
using Vec3 = std::array<double, 3>;

}  // namespace quenlark_color

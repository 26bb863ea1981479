// The sRGB transfer curve (IEC 61966-2-1) and the one rule that brings a float channel to a byte.
#pragma once

#include <cstdint>

#include "color/rgb.h"

namespace quenlark_color {

// Encoded channel c in [0, 1] to linear light.
double srgb_decode(double c);

// Linear light to an encoded channel. Never clamps: out-of-range input gives out-of-range output.
double srgb_encode(double v);

// Clamp to [0, 1], scale by 255, round halves away from zero; NaN gives 0.
std::uint8_t unit_to_byte(double v);

// Each byte decoded to linear light and clamped to [0, 1].
Vec3 rgb_to_linear(Rgb rgb);

// Each linear channel encoded (unclamped) and brought to a byte.
Rgb linear_to_rgb(const Vec3& linear);

}  // namespace quenlark_color

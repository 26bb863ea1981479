// Conversions between 8-bit sRGB and linear sRGB, CIE XYZ (D65, Y of white = 1), CIELAB, Oklab, Oklch and
// CAM16-UCS (J', M', h). Every conversion that ends in bytes clips each channel on its own.
#pragma once

#include "color/rgb.h"

namespace quenlark_color::colorspace {

// D65 white, Y = 1.
inline constexpr double kWhiteX = 0.95047;
inline constexpr double kWhiteZ = 1.08883;

// Linear sRGB <-> XYZ by the sRGB matrices, no clamping.
Vec3 linear_to_xyz(const Vec3& rgb);
Vec3 xyz_to_linear(const Vec3& xyz);

// XYZ clamped to the white's box: X to [0, 0.95047], Y to [0, 1], Z to [0, 1.08883].
Vec3 srgb_to_xyz(Rgb rgb);
// Inverse matrix (no clamp), encode, byte.
Rgb xyz_to_srgb(const Vec3& xyz);

// CIELAB (D65): L clamped to [0, 100], a and b to [-128, 127].
Vec3 srgb_to_lab(Rgb rgb);
Rgb lab_to_srgb(const Vec3& lab);

// Oklab of linear channels, unclamped.
Vec3 linear_to_oklab(const Vec3& rgb);
// Oklab of the colour with L clamped to [0, 1].
Vec3 srgb_to_oklab(Rgb rgb);
Rgb oklab_to_srgb(const Vec3& lab);

// Oklch (L, C, h in degrees, [0, 360)).
Vec3 srgb_to_oklch(Rgb rgb);
Rgb oklch_to_srgb(const Vec3& lch);

// CAM16-UCS (J', M', h in degrees) under the fixed viewing conditions (D65, L_A = 40, Y_b = 20, average).
Vec3 srgb_to_cam16ucs(Rgb rgb);
Rgb cam16ucs_to_srgb(const Vec3& jmh);

// Euclidean distance in CAM16-UCS, with (M' cos h, M' sin h) as the chroma plane.
double cam16ucs_distance(Rgb a, Rgb b);

}  // namespace quenlark_color::colorspace

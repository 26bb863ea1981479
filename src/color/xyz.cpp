/*
 * Applies the D65 sRGB-to-XYZ matrix and its inverse, and joins them with the transfer curve for
 * the byte conversions.
 */
#include <algorithm>

#include "color/colorspace.h"
#include "color/srgb_curve.h"

namespace quenlark_color::colorspace {

Vec3 linear_to_xyz(const Vec3& c) {
    return {0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2],
            0.2126729 * c[0] + 0.7151522 * c[1] + 0.072175 * c[2],
            0.0193339 * c[0] + 0.119192 * c[1] + 0.9503041 * c[2]};
}

Vec3 xyz_to_linear(const Vec3& v) {
    return {3.2404542 * v[0] - 1.5371385 * v[1] - 0.4985314 * v[2],
            -0.969266 * v[0] + 1.8760108 * v[1] + 0.041556 * v[2],
            0.0556434 * v[0] - 0.2040259 * v[1] + 1.0572252 * v[2]};
}

Vec3 srgb_to_xyz(Rgb rgb) {
    const Vec3 v = linear_to_xyz(rgb_to_linear(rgb));
    // The matrix rows do not sum exactly to white: for (255, 255, 255) the Y row gives 1.0000001,
    // which the clamp brings to 1.
    return {std::clamp(v[0], 0.0, kWhiteX), std::clamp(v[1], 0.0, 1.0), std::clamp(v[2], 0.0, kWhiteZ)};
}

// Out-of-gamut XYZ is not clamped here; each channel is clipped only when it becomes a byte.
Rgb xyz_to_srgb(const Vec3& xyz) { return linear_to_rgb(xyz_to_linear(xyz)); }

}  // namespace quenlark_color::colorspace

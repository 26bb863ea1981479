/*
 * Converts sRGB to Oklab via linear light: one matrix gives cone-like responses, cube roots
 * compress them, and a second matrix gives L, a and b. The inverse cubes and applies the inverse
 * matrices. Oklch is the polar form of Oklab, with hue in degrees.
 */
#include <algorithm>
#include <cmath>

#include "color/colorspace.h"
#include "color/srgb_curve.h"

namespace quenlark_color::colorspace {
namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;

}  // namespace

Vec3 linear_to_oklab(const Vec3& c) {
    // std::cbrt keeps the sign of a negative argument, so out-of-range linear input still gives
    // finite values.
    const double l = std::cbrt(0.4122214708 * c[0] + 0.5363325363 * c[1] + 0.0514459929 * c[2]);
    const double m = std::cbrt(0.2119034982 * c[0] + 0.6806995451 * c[1] + 0.1073969566 * c[2]);
    const double s = std::cbrt(0.0883024619 * c[0] + 0.2817188376 * c[1] + 0.6299787005 * c[2]);
    return {0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s};
}

Vec3 srgb_to_oklab(Rgb rgb) {
    Vec3 lab = linear_to_oklab(rgb_to_linear(rgb));
    // Only L is clamped; a and b keep their values.
    lab[0] = std::clamp(lab[0], 0.0, 1.0);
    return lab;
}

Rgb oklab_to_srgb(const Vec3& lab) {
    const double l_ = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double m_ = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double s_ = lab[0] - 0.0894841775 * lab[1] - 1.291485548 * lab[2];
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    const Vec3 linear{4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
                      -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
                      -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s};
    // Out-of-gamut Oklab values come back clipped channel by channel in linear_to_rgb.
    return linear_to_rgb(linear);
}

Vec3 srgb_to_oklch(Rgb rgb) {
    const Vec3 lab = srgb_to_oklab(rgb);
    const double c = std::hypot(lab[1], lab[2]);
    // atan2 of the negated pair plus pi lands in [0, 2 pi] and gives 0 for a = b = 0.
    double h = (std::atan2(-lab[2], -lab[1]) + kPi) * kRadiansToDegrees;
    // The sum can be exactly 2 pi, for example a > 0 with b = -0.0, and this wrap turns 360 into
    // 0.
    h = h - std::floor(h / 360.0) * 360.0;
    return {lab[0], c, h};
}

Rgb oklch_to_srgb(const Vec3& lch) {
    // A NaN or negative chroma, such as -0.1, yields the grey of that lightness.
    const double c = (std::isnan(lch[1]) || lch[1] < 0.0) ? 0.0 : lch[1];
    const double h = lch[2] * kDegreesToRadians;
    return oklab_to_srgb({lch[0], c * std::cos(h), c * std::sin(h)});
}

}  // namespace quenlark_color::colorspace

/*
 * Converts between 8-bit sRGB and CIELAB relative to D65 by way of linear light and XYZ. lab_f and
 * lab_f_inverse are the cube-root curve with its linear segment near black.
 */
#include <algorithm>
#include <cmath>

#include "color/colorspace.h"
#include "color/srgb_curve.h"

namespace quenlark_color::colorspace {
namespace {

constexpr double kEpsilon = 0.008856451679035631;  // (6/29)^3
constexpr double kFourTwentyNinths = 0.13793103448275862;
constexpr double kSixTwentyNinths = 0.20689655172413793;

// Below (6/29)^3 the curve is linear with slope 1/(3 (6/29)^2), about 7.787, meeting the cube root
// at the threshold.
double lab_f(double t) { return t > kEpsilon ? std::cbrt(t) : 7.787037037037037 * t + kFourTwentyNinths; }

double lab_f_inverse(double u) {
    // 0.1284185... is 3 (6/29)^2, the inverse of the forward slope.
    return u > kSixTwentyNinths ? u * u * u : (u - kFourTwentyNinths) * 0.12841854934601665;
}

}  // namespace

Vec3 srgb_to_lab(Rgb rgb) {
    const Vec3 xyz = linear_to_xyz(rgb_to_linear(rgb));
    const double fx = lab_f(xyz[0] / kWhiteX);
    // White's Y is 1, so Y needs no division.
    const double fy = lab_f(xyz[1]);
    const double fz = lab_f(xyz[2] / kWhiteZ);
    return {std::clamp(116.0 * fy - 16.0, 0.0, 100.0), std::clamp(500.0 * (fx - fy), -128.0, 127.0),
            std::clamp(200.0 * (fy - fz), -128.0, 127.0)};
}

Rgb lab_to_srgb(const Vec3& lab) {
    // 0.0086206... is 1/116.
    const double fy = (lab[0] + 16.0) * 0.008620689655172414;
    const double fx = fy + 0.002 * lab[1];
    const double fz = fy - 0.005 * lab[2];
    const Vec3 xyz{kWhiteX * lab_f_inverse(fx), lab_f_inverse(fy), kWhiteZ * lab_f_inverse(fz)};
    return xyz_to_srgb(xyz);
}

}  // namespace quenlark_color::colorspace

#include "color/srgb_curve.h"

#include <algorithm>
#include <cmath>

#include "common/numeric.h"

namespace quenlark_color {

double srgb_decode(double c) {
    if (c <= 0.04045) return c * 0.07739938080495357;
    // (c + 0.055) / 1.055 as one fused step, so that the result matches to the last bit.
    return std::pow(std::fma(c, 0.9478672985781991, 0.05213270142180095), 2.4);
}

double srgb_encode(double v) {
    if (v <= 0.0031308) return 12.92 * v;
    return 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

std::uint8_t unit_to_byte(double v) {
    // std::clamp passes NaN through; saturating_cast maps it to 0.
    const double c = std::clamp(v, 0.0, 1.0);
    return quenlark::saturating_cast<std::uint8_t>(quenlark::round_half_away(c * 255.0));
}

Vec3 rgb_to_linear(Rgb rgb) {
    Vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(srgb_decode(rgb[i] / 255.0), 0.0, 1.0);
    return out;
}

Rgb linear_to_rgb(const Vec3& linear) {
    Rgb out;
    for (int i = 0; i < 3; ++i) out[i] = unit_to_byte(srgb_encode(linear[i]));
    return out;
}

}  // namespace quenlark_color

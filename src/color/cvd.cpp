/*
 * Simulates colour-vision deficiencies by multiplying a colour's linear-light channels by one
 * fixed 3x3 matrix per kind, then re-encoding to bytes; parse_kind maps the three lowercase names
 * to kinds.
 */
#include "color/cvd.h"

#include <array>

#include "color/srgb_curve.h"

namespace quenlark_color::cvd {
namespace {

using Matrix = std::array<Vec3, 3>;

constexpr Matrix kProtanopia{{{0.152286, 1.052583, -0.204868},
                              {0.114503, 0.786281, 0.099216},
                              {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTritanopia{{{1.255528, -0.076749, -0.178779},
                              {-0.078411, 0.930809, 0.147602},
                              {0.004733, 0.691367, 0.303900}}};

// Any value outside the two named cases, including one cast from an integer, falls through to the
// tritanopia matrix.
const Matrix& matrix_of(CvdKind kind) {
    switch (kind) {
        case CvdKind::Protanopia: return kProtanopia;
        case CvdKind::Deuteranopia: return kDeuteranopia;
        case CvdKind::Tritanopia: break;
    }
    return kTritanopia;
}

}  // namespace

std::optional<CvdKind> parse_kind(std::string_view name) {
    if (name == "protanopia") return CvdKind::Protanopia;
    if (name == "deuteranopia") return CvdKind::Deuteranopia;
    if (name == "tritanopia") return CvdKind::Tritanopia;
    return std::nullopt;
}

Rgb simulate(Rgb rgb, CvdKind kind) {
    const Vec3 c = rgb_to_linear(rgb);
    const Matrix& m = matrix_of(kind);
    Vec3 out;
    // Row i of the matrix times the linear vector; results may leave [0, 1] and are clipped per
    // channel by linear_to_rgb.
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
    return linear_to_rgb(out);
}

}  // namespace quenlark_color::cvd

// CAM16 (Li et al. 2017) with its uniform colour space, under one fixed set of viewing conditions.
// The published model adds 0.1 to every post-adaptation response; it is left out here and restored as the
// constant 0.305 where it does not cancel, which gives the same results.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "color/colorspace.h"
#include "color/srgb_curve.h"

namespace quenlark_color::colorspace {
namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr double kDegreesToRadians = 0.017453292519943295;
// Scale of the chroma term t. The inverse uses the same constant, so the two directions stay
// consistent.
constexpr double kChromaticScale = 50000.0 / 13.0;

// Quantities derived once from the fixed viewing conditions. d_rgb is the per-channel adaptation
// gain applied to cone responses, d_rgb_inverse undoes it in the reverse direction, and a_w is the
// achromatic response of the white.
struct ViewingConditions {
    double f_l = 0, f_l_root4 = 0, n = 0, z = 0, n_bb = 0, n_cb = 0, c = 0, n_c = 0;
    Vec3 d_rgb{}, d_rgb_inverse{};
    double a_w = 0;
};

// Maps XYZ, scaled so that white has Y = 100, to cone-like responses; m16_inverse below is its
// inverse, used by cam16ucs_to_srgb.
Vec3 m16(const Vec3& v) {
    return {0.401288 * v[0] + 0.650173 * v[1] - 0.051461 * v[2],
            -0.250268 * v[0] + 1.204414 * v[1] + 0.045854 * v[2],
            -0.002079 * v[0] + 0.048952 * v[1] + 0.953127 * v[2]};
}

Vec3 m16_inverse(const Vec3& v) {
    return {1.862067855087233 * v[0] - 1.011254630531685 * v[1] + 0.1491867754444518 * v[2],
            0.3875265432361372 * v[0] + 0.6214474419314753 * v[1] - 0.008973985167612518 * v[2],
            -0.01584149884933386 * v[0] - 0.03412293802851557 * v[1] + 1.04996443687785 * v[2]};
}

// Compressive response that keeps the sign of x, so negative cone values mirror positive ones; its
// magnitude approaches but never reaches 400.
double post_adapt(double x, double f_l) {
    const double p = std::pow(f_l * std::fabs(x) / 100.0, 0.42);
    return std::copysign(400.0 * p / (p + 27.13), x);
}

// Inverse of post_adapt; defined for |x_a| below 400, the bound post_adapt stays under.
double post_adapt_inverse(double x_a, double f_l) {
    const double ax = std::fabs(x_a);
    return std::copysign((100.0 / f_l) * std::pow(27.13 * ax / (400.0 - ax), 1.0 / 0.42), x_a);
}

// D65 with Y = 100, L_A = 40 cd/m^2, Y_b = 20, average surround, degree of adaptation computed.
ViewingConditions make_viewing_conditions() {
    constexpr double kAdaptingLuminance = 40.0;
    constexpr double kBackgroundRatio = 0.2;
    constexpr double kSurroundF = 1.0;
    ViewingConditions v;
    v.c = 0.69;
    v.n_c = 1.0;
    const Vec3 rgb_w = m16({95.047, 100.0, 108.883});
    // With L_A = 40, exp(-82 / 92) is about 0.410, so d is about 1 - 0.114 = 0.886; the clamp
    // keeps d in [0, 1].
    const double d = std::clamp(
        kSurroundF * (1.0 - (1.0 / 3.6) * std::exp((-kAdaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    for (int i = 0; i < 3; ++i) {
        // At d = 1 each white channel would scale to exactly 100; smaller d blends towards no
        // gain.
        v.d_rgb[i] = 1.0 - d + d * 100.0 / rgb_w[i];
        v.d_rgb_inverse[i] = 1.0 / v.d_rgb[i];
    }
    // k = 1/201, so k4 is about 6e-10 and f_l is almost 0.1 * cbrt(200), about 0.585.
    const double k = 1.0 / (5.0 * kAdaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    v.f_l = 0.2 * k4 * (5.0 * kAdaptingLuminance) +
            0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * kAdaptingLuminance);
    v.f_l_root4 = std::pow(v.f_l, 0.25);
    // n = 0.2 gives z of about 1.927 and n_bb of about 1.000.
    v.n = kBackgroundRatio;
    v.z = 1.48 + std::sqrt(v.n);
    v.n_bb = 0.725 * std::pow(v.n, -0.2);
    v.n_cb = v.n_bb;
    Vec3 white_a;
    for (int i = 0; i < 3; ++i) white_a[i] = post_adapt(rgb_w[i] * v.d_rgb[i], v.f_l);
    // Both a_w and the achromatic value in srgb_to_cam16ucs use the same un-offset sum, so the
    // ratio in s needs no -0.305 term.
    v.a_w = v.n_bb * (2.0 * white_a[0] + white_a[1] + 0.05 * white_a[2]);
    return v;
}

// The function-local static is built on the first call, and C++ makes that initialisation happen
// once even across threads.
const ViewingConditions& viewing_conditions() {
    static const ViewingConditions v = make_viewing_conditions();
    return v;
}

double chroma_factor(double n) { return std::pow(1.64 - std::pow(0.29, n), 0.73); }

}  // namespace

Vec3 srgb_to_cam16ucs(Rgb rgb) {
    const ViewingConditions& vc = viewing_conditions();
    const Vec3 xyz = srgb_to_xyz(rgb);
    // srgb_to_xyz gives Y in [0, 1] and the model works on a white of Y = 100, hence the factor.
    const Vec3 cone = m16({xyz[0] * 100.0, xyz[1] * 100.0, xyz[2] * 100.0});
    Vec3 r_a;
    for (int i = 0; i < 3; ++i) r_a[i] = post_adapt(cone[i] * vc.d_rgb[i], vc.f_l);

    const double a = r_a[0] + (r_a[2] - 12.0 * r_a[1]) / 11.0;
    const double b = (r_a[0] + r_a[1] - 2.0 * r_a[2]) / 9.0;
    const double achromatic = vc.n_bb * (2.0 * r_a[0] + r_a[1] + 0.05 * r_a[2]);

    const double hr = std::atan2(b, a);
    const double e_t = (std::cos(hr + 2.0) + 3.8) * 0.25;
    // The 0.305 in the denominator is 0.1 + 0.1 + 1.05 * 0.1, the offsets of the three responses.
    const double t = kChromaticScale * vc.n_c * vc.n_cb * e_t * std::sqrt(a * a + b * b) /
                     (r_a[0] + r_a[1] + 1.05 * r_a[2] + 0.305);

    // s is sqrt(J / 100), so j = 100 s^2; black gives achromatic 0, then s = 0 and j = 0.
    const double s = std::pow(achromatic / vc.a_w, vc.c * vc.z / 2.0);
    const double j = 100.0 * s * s;
    const double chroma = std::pow(t, 0.9) * s * chroma_factor(vc.n);
    const double m = chroma * vc.f_l_root4;

    // For example, J = 100 gives 170 / 1.7 = 100; the clamp holds J' in [0, 100].
    const double j_ucs = std::clamp(1.7 * j / (1.0 + 0.007 * j), 0.0, 100.0);
    // The negated test also catches NaN, which a plain m_ucs < 0 check would let through.
    double m_ucs = std::log(1.0 + 0.0228 * m) / 0.0228;
    if (!(m_ucs >= 0.0)) m_ucs = 0.0;
    double h = hr * kRadiansToDegrees;
    // The floor form wraps negative hues too, so -90 becomes 270.
    h = h - std::floor(h / 360.0) * 360.0;
    // A tiny negative hue such as -1e-14 wraps to a sum that rounds to exactly 360.0, and
    // near-zero magnitudes are snapped, so the result stays in [0, 360).
    if (h == 360.0 || std::fabs(h) < DBL_MIN) h = 0.0;
    return {j_ucs, m_ucs, h};
}

Rgb cam16ucs_to_srgb(const Vec3& jmh) {
    const ViewingConditions& vc = viewing_conditions();
    // Wraps the hue into (-180, 180]. For example, 270 gives ceil(0.25) = 1 and so -90, while both
    // 180 and -180 give 180.
    const double h_deg = jmh[2] - std::ceil((jmh[2] + 180.0) / 360.0 - 1.0) * 360.0;
    const double h = h_deg * kDegreesToRadians;

    // Inverts J' = 1.7J / (1 + 0.007J); J' = 100 gives 100 / 1.0 = 100. NaN or negative results
    // become 0.
    double j = jmh[0] / (1.7 - 0.007 * jmh[0]);
    if (!(j >= 0.0)) j = 0.0;
    double m = (std::exp(0.0228 * jmh[1]) - 1.0) / 0.0228;
    if (!(m >= 0.0)) m = 0.0;
    // Zero lightness is black whatever the colourfulness; the formulas below would divide by zero.
    if (j == 0.0) return xyz_to_srgb({0.0, 0.0, 0.0});

    const double s = std::sqrt(j) * 0.1;
    // Undoes the chroma step, with C = M / F_L^0.25 divided by s and by the same (1.64 -
    // 0.29^n)^0.73 factor, then raised to 1/0.9.
    const double t = std::pow(m / vc.f_l_root4 / s * std::pow(1.64 - std::pow(0.29, vc.n), -0.73), 1.0 / 0.9);
    const double achromatic = vc.a_w * std::pow(s, 2.0 / (vc.c * vc.z));
    // p2 is the un-offset sum 2R + G + 0.05B of the post-adaptation responses.
    const double p2 = achromatic / vc.n_bb;

    const double cos_h = std::cos(h), sin_h = std::sin(h);
    // Solves the a and b equations for the colourfulness magnitude; p2 + 0.305 restores the
    // offsets that the forward denominator carried.
    const double gamma =
        23.0 * (p2 + 0.305) * t /
        (23.0 * kChromaticScale * vc.n_c * vc.n_cb * (std::cos(h + 2.0) + 3.8) * 0.25 +
         t * (11.0 * cos_h + 108.0 * sin_h));
    const double a = gamma * cos_h, b = gamma * sin_h;

    constexpr double kInv1403 = 0.0007127583749109052;
    // Solves the linear system relating p2, a and b to the three responses; kInv1403 is 1/1403.
    const Vec3 r_a{(460.0 * p2 + 451.0 * a + 288.0 * b) * kInv1403,
                   (460.0 * p2 - 891.0 * a - 261.0 * b) * kInv1403,
                   (460.0 * p2 - 220.0 * a - 6300.0 * b) * kInv1403};
    Vec3 cone;
    for (int i = 0; i < 3; ++i) cone[i] = post_adapt_inverse(r_a[i], vc.f_l) * vc.d_rgb_inverse[i];
    const Vec3 xyz100 = m16_inverse(cone);
    // Returns to the Y = 1 scale that xyz_to_srgb expects.
    return xyz_to_srgb({xyz100[0] / 100.0, xyz100[1] / 100.0, xyz100[2] / 100.0});
}

double cam16ucs_distance(Rgb p, Rgb q) {
    const Vec3 u = srgb_to_cam16ucs(p);
    const Vec3 v = srgb_to_cam16ucs(q);
    // M' and h are turned into Cartesian coordinates so that hues 1 and 359 with equal M' come out
    // close rather than 358 apart.
    const double hu = u[2] * kDegreesToRadians, hv = v[2] * kDegreesToRadians;
    const double dj = u[0] - v[0];
    const double da = u[1] * std::cos(hu) - v[1] * std::cos(hv);
    const double db = u[1] * std::sin(hu) - v[1] * std::sin(hv);
    return std::sqrt(dj * dj + da * da + db * db);
}

}  // namespace quenlark_color::colorspace

#include "numerics/projection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenlark::numerics {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kDegenerate = 1e-12;

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// v / |v|, or the zero vector when |v| is (nearly) zero.
Vec3 normalised(const Vec3& v) {
    const double len = length(v);
    if (len < kDegenerate) return {0.0, 0.0, 0.0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

// Summed as y term + x term + z term: project3d's results are defined with that rounding.
double dot_yxz(const Vec3& p, const Vec3& a) { return p[1] * a[1] + p[0] * a[0] + p[2] * a[2]; }
double dot_xyz(const Vec3& p, const Vec3& a) { return p[0] * a[0] + p[1] * a[1] + p[2] * a[2]; }

}  // namespace

Camera make_camera(double elev_deg, double azim_deg) {
    const double e = elev_deg * kDegToRad;
    const double a = azim_deg * kDegToRad;
    const Vec3 v = normalised({std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)});
    // up x view with up = (0, 0, 1), written out term by term so zeros and NaNs propagate as in the
    // general cross product.
    Vec3 r_raw{v[2] * 0.0 - v[1], v[0] - v[2] * 0.0, v[1] * 0.0 - v[0] * 0.0};
    // Looking straight up or down: any horizontal right vector will do.
    if (r_raw[0] * r_raw[0] + r_raw[1] * r_raw[1] + r_raw[2] * r_raw[2] < kDegenerate) r_raw = {1.0, 0.0, 0.0};
    const Vec3 r = normalised(r_raw);
    const Vec3 u{v[1] * r[2] - v[2] * r[1], v[2] * r[0] - v[0] * r[2], v[0] * r[1] - v[1] * r[0]};
    return {v, r, u};
}

Projected project3d(std::span<const double> xs, std::span<const double> ys, std::span<const double> zs,
                    double elev_deg, double azim_deg, const ProjectionFrame& f) {
    const Camera cam = make_camera(elev_deg, azim_deg);
    const std::size_t n = std::min({xs.size(), ys.size(), zs.size()});
    Projected out;
    out.x.resize(n);
    out.y.resize(n);
    out.depth.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3 p{(xs[i] - f.xmin) / f.xspan - 0.5, (ys[i] - f.ymin) / f.yspan - 0.5,
                     (zs[i] - f.zmin) / f.zspan - 0.5};
        out.x[i] = f.ccx + (dot_yxz(p, cam.right) - f.scx) * f.scale;
        out.y[i] = f.ccy - (dot_yxz(p, cam.up) - f.scy) * f.scale;
        out.depth[i] = dot_yxz(p, cam.view);
    }
    return out;
}

std::array<double, 4> cube_screen_bbox(double elev_deg, double azim_deg) {
    const Camera cam = make_camera(elev_deg, azim_deg);
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::array<double, 4> box{inf, -inf, inf, -inf};
    // Comparisons with NaN are false, so NaN coordinates never enter the box.
    const auto fold = [](double v, double& lo, double& hi) {
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    };
    for (const double cx : {-0.5, 0.5})
        for (const double cy : {-0.5, 0.5})
            for (const double cz : {-0.5, 0.5}) {
                const Vec3 c{cx, cy, cz};
                fold(dot_xyz(c, cam.right), box[0], box[1]);
                fold(dot_xyz(c, cam.up), box[2], box[3]);
            }
    return box;
}

}  // namespace quenlark::numerics

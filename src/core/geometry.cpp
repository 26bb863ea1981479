/*
 * Builds Bézier paths for polylines and circles. plan_arcs turns the radius-to-tolerance ratio
 * into an arc count and the handle length of each cubic. circle_path and circle_arc_count both go
 * through it, so the count reported always matches the path built.
 */
#include "core/geometry.h"

#include <cmath>
#include <numbers>

namespace quenlark_core {

namespace {

constexpr int kMaxArcs = 1024;  // reached only by radii above about 1e17 tolerances

struct ArcPlan {
    int n;
    double arm;
};

ArcPlan plan_arcs(double r, double tolerance) {
    const double s = std::fabs(r) / tolerance;
    // A NaN radius gives NaN points whatever the count: take the smallest path.
    if (s < 1.0 / 1.9608e-4 || std::isnan(s)) return {4, 0.551915024494};
    // Ratios below the threshold above keep four arcs; past it the count grows as a sixth root,
    // e.g. r / tolerance = 1e6 gives ceil(10.19) = 11 arcs.
    const double nf = std::ceil(std::pow(1.1163 * s, 1.0 / 6.0));
    const int n = nf >= kMaxArcs ? kMaxArcs : static_cast<int>(nf);
    // Handle length (4/3)·tan(Δ/4) for arcs spanning Δ = 2π/n each.
    return {n, (4.0 / 3.0) * std::tan((std::numbers::pi / 2.0) / n)};
}

}  // namespace

void append_polyline(BezierPath& path, std::span<const Point> points) {
    if (points.empty()) return;
    path.elements.reserve(path.elements.size() + points.size());
    path.move_to(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i) path.line_to(points[i]);
}

int circle_arc_count(double r, double tolerance) { return plan_arcs(r, tolerance).n; }

BezierPath circle_path(double cx, double cy, double r, double tolerance) {
    const ArcPlan plan = plan_arcs(r, tolerance);
    const double k = plan.arm;
    const double delta = 2.0 * std::numbers::pi / plan.n;
    BezierPath path;
    path.elements.reserve(static_cast<std::size_t>(plan.n) + 2);
    path.move_to({cx + r, cy});
    double s0 = 0.0, c0 = 1.0;
    for (int i = 1; i <= plan.n; ++i) {
        const double t1 = i * delta;
        // The last point is set to exactly (1, 0), so the final arc ends on the start point rather
        // than on the rounding error of sin(2π).
        const double s1 = (i == plan.n) ? 0.0 : std::sin(t1);
        const double c1 = (i == plan.n) ? 1.0 : std::cos(t1);
        path.curve_to({cx + r * (c0 - k * s0), cy + r * (s0 + k * c0)},
                      {cx + r * (c1 + k * s1), cy + r * (s1 - k * c1)},
                      {cx + r * c1, cy + r * s1});
        s0 = s1;
        c0 = c1;
    }
    path.close();
    return path;
}

}  // namespace quenlark_core

// Bézier geometry helpers shared by the drawing calls.
#pragma once

#include <span>

#include "core/scene.h"

namespace quenlark_core {

// Circle of centre (cx, cy) and radius r as cubic arcs within `tolerance`, clockwise on the y-down page,
// starting at the rightmost point and closed. The radius enters the points with its sign; the arc count
// uses |r| and is bounded, so an infinite or huge radius never builds an unbounded path.
BezierPath circle_path(double cx, double cy, double r, double tolerance);

// MoveTo the first point, LineTo each further one; nothing for no points.
void append_polyline(BezierPath& path, std::span<const Point> points);

// t composed with g: g's space seen through t (g applied first), in f64 with the Group convention's terms.
inline Affine compose(const Affine& t, const Affine& g) {
    const auto [a, b, c, d, e, f] = t;
    return {a * g[0] + c * g[1], b * g[0] + d * g[1], a * g[2] + c * g[3],
            b * g[2] + d * g[3], a * g[4] + c * g[5] + e, b * g[4] + d * g[5] + f};
}

// Number of cubic arcs circle_path uses for radius r and tolerance.
int circle_arc_count(double r, double tolerance);

}  // namespace quenlark_core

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

// Number of cubic arcs circle_path uses for radius r and tolerance.
int circle_arc_count(double r, double tolerance);

}  // namespace quenlark_core

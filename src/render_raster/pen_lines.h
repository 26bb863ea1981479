// The pen of a stroke drawn along lines apart from their path: the lines of curves far larger than the raster
// (see huge_curves.h), whose stroke is the union of the pen along each line. Each line (lines that go on in one
// direction taken as one) gives a rectangle of the pen's width and, where it goes on from the end of the line
// before, the triangle that closes the gap between the two rectangles on the outer side of the turn (the
// round join, to within its sagitta). Over the raster the union is the box minus one convex region that no
// polygon covers, found by clipping: a ring whose pen reaches its centre then costs one rectangle on the
// rasterizer instead of hundreds across the raster.
#pragma once

#include <agg_trans_affine.h>

#include <span>
#include <vector>

#include "render_raster/stroke_geometry.h"

namespace quenlark::raster {

// A line drawn apart from its path, in the stroker's space.
struct ApartLine {
    double x0, y0, x1, y1;
};

struct DevicePolygon {
    std::vector<double> xs, ys;
};

// Device-space polygons whose union, over `box`, is the pen of half width `half_width` (in the stroker's
// space, mapped to the device by `to_device`) drawn along `lines`. Every polygon is traced the way round the
// stroker traces a segment's outline, but for the uncovered region, traced the other way, so that under the
// nonzero rule they add up with each other and with the stroker's outlines.
std::vector<DevicePolygon> pen_along_lines(std::span<const ApartLine> lines, double half_width,
                                           const agg::trans_affine& to_device, const DeviceBox& box);

}  // namespace quenlark::raster

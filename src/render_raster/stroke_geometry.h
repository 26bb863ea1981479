// Geometry steps between a flattened path and the stroker: dropping what lies beyond the stroke's reach of
// the raster, then dashing what is left (our own dasher, since the rasterizer's keeps at most 16 pairs and
// never ends on a tiny period). Dropping first keeps the work, and the rasterizer's cells, in proportion to
// what can show on the raster, however long or large the path is.
#pragma once

#include <cstddef>
#include <vector>

#include "render_raster/raster_types.h"

namespace quenlark::raster {

struct PathVertex {
    double x, y;
    unsigned cmd;  // rasterizer path command
};
using VertexList = std::vector<PathVertex>;

// How a stroke meets a transform: conformal transforms (rotation, uniform scale, reflection) stroke in device
// space with the width and dashes scaled; other transforms stroke in the path's own space.
struct StrokeFrame {
    bool drawable = false;
    bool device_space = false;
    double scale = 1.0;         // device length of one unit of the path's space (largest axis otherwise)
    double device_width = 0.0;  // width in the space the stroker works in when device_space
    std::vector<double> dash;   // in the stroker's space; empty: solid
    // The share of the line a pattern too fine to draw covers, given to the rasterizer as coverage
    // (1 for solid strokes and drawn patterns).
    double coverage = 1.0;
};

// A dash pattern whose period is shorter than this many device pixels is not drawn dash by dash: the
// stroke is drawn solid with its coverage multiplied by the share of the line the pattern covers. Above it
// anti-aliasing already averages the dashes to that share, so the look does not depend on the resolution.
inline constexpr double kMinDashPeriodPx = 0.1;

StrokeFrame stroke_frame(const Affine& device_t, const RasterStroke& stroke);

// How far, in device pixels, the outline of a stroke reaches from its path, joins and caps included, apart
// from the inner corners of joins (see bound_stroke); `device_half_width` is half the pen's width on the
// device along its widest direction.
double stroke_reach(const RasterStroke& stroke, double device_half_width);

// Reads every vertex of an AGG vertex source.
template <class Source>
VertexList collect_vertices(Source& src) {
    VertexList out;
    src.rewind(0);
    double x, y;
    unsigned cmd;
    while ((cmd = src.vertex(&x, &y)) != 0 /* stop */) out.push_back({x, y, cmd});
    return out;
}

// The device-space rectangle whose pixels a stroke is drawn for.
struct DeviceBox {
    double x0, y0, x1, y1;
};

// The part of a flattened path (in the stroker's space; `to_device` maps it to device pixels) whose stroke
// can change a pixel of `box`, dashed with `dash` when that is not empty. A segment is dropped when both its
// ends lie beyond the same side of the box by more than `reach` (the stroke's reach, stroke_reach) and by
// more than the shorter of the two segments that meet at each end (how far an inner join can reach; dashed,
// no further than the longest dash), and the segments next to it lie beyond the box too; a closed subpath
// that loses a segment is reopened after it. The dash pattern restarts on every subpath, and the dropped
// stretches still advance it, so the dashes left are those of the whole path; a stretch of more than a few
// thousand periods, and every stretch once a few million dashes have been skipped one by one, is skipped
// by arithmetic (the dashes after it may move by its rounding), so the cost follows what can show.
VertexList bound_stroke(const VertexList& in, const Affine& to_device, const DeviceBox& box, double reach,
                        const std::vector<double>& dash);

// An AGG vertex source over a VertexList.
class VertexListSource {
public:
    explicit VertexListSource(const VertexList& v) : v_(v) {}
    void rewind(unsigned) { i_ = 0; }
    unsigned vertex(double* x, double* y) {
        if (i_ >= v_.size()) return 0;
        const PathVertex& p = v_[i_++];
        *x = p.x;
        *y = p.y;
        return p.cmd;
    }

private:
    const VertexList& v_;
    std::size_t i_ = 0;
};

}  // namespace quenlark::raster

// Geometry steps between a flattened path and the stroker: dashing (our own, since the rasterizer's dasher
// keeps at most 16 pairs and never ends on a tiny period) and dropping the parts of open lines that lie
// far outside the rows a target covers, so that a band strokes only its own stretch of a long line.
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
};

// A dash whose period is shorter than this many device pixels draws as a solid line.
inline constexpr double kMinDashPeriodPx = 0.1;
// A dashed path that would make more dashes than this draws as a solid line.
inline constexpr double kMaxDashCount = 5e7;

StrokeFrame stroke_frame(const Affine& device_t, const RasterStroke& stroke);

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

// The on-intervals of the dash pattern (offset 0, restarted on every subpath) as open subpaths; the input
// unchanged when the pattern would make more than kMaxDashCount dashes.
VertexList dash_vertices(const VertexList& in, const std::vector<double>& dash);

// Drops the stretches of open subpaths whose vertices lie above `lo` or below `hi` (in y) by more than the
// longer of their segments (the farthest a join can reach), and closed subpaths lying wholly beyond; what
// remains strokes the same pixels between lo and hi, given lo and hi include the stroke's own half width.
VertexList cull_to_rows(const VertexList& in, double lo, double hi);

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

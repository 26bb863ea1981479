/*
 * Builds path nodes from data arrays mapped to device space. One is a filled band between lower
 * and upper bounds. The other is a stroked line, split into runs wherever a point maps to a
 * non-finite position. Arrays of different length are cut to the shortest.
 */
#include "module/data_paths.h"

#include <algorithm>
#include <vector>

#include "core/geometry.h"
#include "module/line_simplify.h"

namespace quenlark::module {

using quenlark_core::PathNode;
using quenlark_core::Point;

std::optional<PathNode> make_band_node(std::span<const double> seq, std::span<const double> lo,
                                       std::span<const double> hi, const DeviceMap& map, quenlark_core::Color fill,
                                       bool swap_axes) {
    // Only the shortest length is read; fewer than two samples give no band.
    const std::size_t n = std::min({seq.size(), lo.size(), hi.size()});
    if (n < 2) return std::nullopt;
    // With swap_axes the sample position becomes the second coordinate, for bands that run along
    // the other axis.
    auto device = [&](double along, double bound) { return swap_axes ? map(bound, along) : map(along, bound); };
    std::vector<Point> forward, backward;
    forward.reserve(n);
    backward.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // One loop walks the lower edge forward and the upper edge backward, so joining them gives
        // one closed outline. For example, n = 3 gives lo0, lo1, lo2, hi2, hi1, hi0, with any
        // non-finite point dropped.
        const std::size_t k = n - 1 - i;
        const Point f = device(seq[i], lo[i]);
        const Point b = device(seq[k], hi[k]);
        if (is_finite(f)) forward.push_back(f);
        if (is_finite(b)) backward.push_back(b);
    }
    // Two or fewer finite points cannot enclose an area.
    if (forward.size() + backward.size() <= 2) return std::nullopt;

    forward.insert(forward.end(), backward.begin(), backward.end());
    PathNode node;
    quenlark_core::append_polyline(node.path, forward);
    node.path.close();
    node.fill = fill;
    return node;
}

PathNode make_line_node(std::span<const double> xs, std::span<const double> ys, const DeviceMap& map,
                        const LineOptions& options) {
    PathNode node;
    node.stroke = options.stroke;
    const std::size_t n = std::min(xs.size(), ys.size());
    // Without simplification each point becomes one element, so the space is reserved up front.
    if (!options.simplify) node.path.elements.reserve(n);
    std::vector<Point> run, simplified;
    // A run is a stretch of consecutive finite points. Runs of one or two points are appended
    // without simplification.
    auto flush = [&] {
        if (run.empty()) return;
        if (options.simplify && run.size() > 2) {
            simplified.clear();
            simplify_run(run, options.simplify_threshold, simplified);
            quenlark_core::append_polyline(node.path, simplified);
        } else {
            quenlark_core::append_polyline(node.path, run);
        }
        run.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = map(xs[i], ys[i]);
        // A non-finite point ends the current run and flushes it, so no segment joins the points
        // on either side of it.
        if (is_finite(p))
            run.push_back(p);
        else
            flush();
    }
    flush();
    return node;
}

}  // namespace quenlark::module

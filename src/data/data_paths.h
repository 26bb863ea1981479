// The data fast paths that build one path node from raw arrays: a filled band between two bounds and a
// polyline broken at non-finite points and simplified per run.
#pragma once

#include <optional>
#include <span>

#include "core/scene.h"
#include "data/device_map.h"

namespace quenlark::data {

// add_band_xform: the outline seq/lo forward then seq/hi backward ((lo, seq) and (hi, seq) when
// swap_axes), non-finite device points dropped, closed and filled. Nothing (nullopt) when fewer than
// two samples are given or at most two outline points are finite.
std::optional<quenlark_core::PathNode> make_band_node(std::span<const double> seq, std::span<const double> lo,
                                                      std::span<const double> hi, const DeviceMap& map,
                                                      quenlark_core::Color fill, bool swap_axes);

struct LineOptions {
    quenlark_core::Stroke stroke;
    bool simplify = true;
    double simplify_threshold = 0.1;
};

// add_line_xform: one path with a MoveTo per run of finite device points (always a node, possibly empty).
quenlark_core::PathNode make_line_node(std::span<const double> xs, std::span<const double> ys, const DeviceMap& map,
                                       const LineOptions& options);

}  // namespace quenlark::data

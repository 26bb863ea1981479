// Marker templates and the scatter fast paths: one markers node per call, the template stamped at every
// finite device position.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/scene.h"
#include "data/device_map.h"

namespace quenlark::data {

// Appends the shape named by a one-character marker ("+", "x", "s", "D", "^", "v") of radius r around
// (0, 0) to `path`; any other name appends a circle (cubic arcs within 0.2 points).
void append_marker(quenlark_core::BezierPath& path, std::string_view name, double r);

struct MarkerStyle {
    std::string_view marker;
    double diameter = 0.0;
    std::optional<quenlark_core::Color> edge_color;
    double edge_width = 1.0;
};

// add_markers_xform: a uniform fill; "+" and "x" are stroke-only, in the edge colour (else the fill
// colour) and at least 1 point wide.
quenlark_core::MarkersNode make_markers_node(std::span<const double> xs, std::span<const double> ys,
                                             const DeviceMap& map, const MarkerStyle& style,
                                             quenlark_core::Color fill);

// add_markers_xform_colored: one fill colour per point (dropped with its point); the node's fill is the
// first kept colour.
quenlark_core::MarkersNode make_colored_markers_node(std::span<const double> xs, std::span<const double> ys,
                                                     const DeviceMap& map, const MarkerStyle& style,
                                                     std::span<const quenlark_core::Color> colors);

}  // namespace quenlark::data

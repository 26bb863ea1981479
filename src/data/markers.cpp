/*
 * Builds the markers node behind a scatter call: one marker outline, drawn once around the origin
 * at half the style's diameter, plus the device positions it is stamped at. append_marker draws
 * the outline. make_markers_node and make_colored_markers_node choose the fill and stroke from the
 * style, and keep only points whose mapped position is finite. The coloured variant keeps each
 * colour in step with its point.
 */
#include "data/markers.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "data/device_points.h"

namespace quenlark::data {

using quenlark_core::BezierPath;
using quenlark_core::Color;
using quenlark_core::MarkersNode;
using quenlark_core::Point;
using quenlark_core::Stroke;

namespace {

constexpr double kMarkerTolerance = 0.2;

// Vertices come in order without repeating the first; close() joins the last back to it.
void polygon(BezierPath& path, std::initializer_list<Point> pts) {
    quenlark_core::append_polyline(path, {pts.begin(), pts.size()});
    path.close();
}

// These two shapes are bare line segments in separate subpaths, so a fill would paint nothing and
// they are stroked instead.
bool is_stroke_only(std::string_view marker) { return marker == "+" || marker == "x"; }

Stroke round_stroke(Color color, double width) {
    Stroke s;
    s.width = width;
    s.color = color;
    s.cap = quenlark_core::LineCap::Round;
    s.join = quenlark_core::LineJoin::Round;
    return s;
}

// The radius is half the diameter: a diameter of 6 gives the "s" corners at (±3, ±3).
BezierPath marker_template(const MarkerStyle& style) {
    BezierPath path;
    append_marker(path, style.marker, style.diameter * 0.5);
    return path;
}

}  // namespace

void append_marker(BezierPath& path, std::string_view name, double r) {
    // Any name that is not exactly one character becomes '\0', which matches no case, so "ss" or
    // "" falls through to the circle, as does an unlisted single character such as "o".
    const char c = name.size() == 1 ? name[0] : '\0';
    switch (c) {
        case '+':
            path.move_to({-r, 0});
            path.line_to({r, 0});
            path.move_to({0, -r});
            path.line_to({0, r});
            return;
        case 'x':
            path.move_to({-r, -r});
            path.line_to({r, r});
            path.move_to({-r, r});
            path.line_to({r, -r});
            return;
        case 's':
            polygon(path, {{-r, -r}, {r, -r}, {r, r}, {-r, r}});
            return;
        case 'D':
            polygon(path, {{0, -r}, {0.8 * r, 0}, {0, r}, {-0.8 * r, 0}});
            return;
        case '^':
            polygon(path, {{0, -r}, {0.95 * r, 0.8 * r}, {-0.95 * r, 0.8 * r}});
            return;
        case 'v':
            polygon(path, {{0, r}, {-0.95 * r, -0.8 * r}, {0.95 * r, -0.8 * r}});
            return;
        default: {
            const BezierPath circle = quenlark_core::circle_path(0.0, 0.0, r, kMarkerTolerance);
            // Appended after whatever path already holds, so earlier subpaths stay in place.
            path.elements.append(circle.elements);
        }
    }
}

MarkersNode make_markers_node(std::span<const double> xs, std::span<const double> ys, const DeviceMap& map,
                              const MarkerStyle& style, Color fill) {
    MarkersNode node;
    node.marker = marker_template(style);
    if (is_stroke_only(style.marker)) {
        // The width is raised to at least 1: an edge_width of 0.5 gives 1, and 2 stays 2.
        const double width = style.edge_width > 1.0 ? style.edge_width : 1.0;
        node.stroke = round_stroke(style.edge_color.value_or(fill), width);
    } else {
        node.fill = fill;
        if (style.edge_color) node.stroke = round_stroke(*style.edge_color, style.edge_width);
    }
    // Room for the shorter array; points whose mapped position is not finite are skipped, so
    // positions may end up shorter.
    const std::size_t n = std::min(xs.size(), ys.size());
    node.positions.reserve(n);
    for_each_device_point(xs, ys, map, [&](std::size_t, Point p) {
        if (is_finite(p)) node.positions.push_back(p);
    });
    return node;
}

MarkersNode make_colored_markers_node(std::span<const double> xs, std::span<const double> ys, const DeviceMap& map,
                                      const MarkerStyle& style, std::span<const Color> colors) {
    MarkersNode node;
    node.marker = marker_template(style);
    // Unlike the uniform call, "+" and "x" get no forced stroke here; without an edge colour the
    // node has no stroke at all.
    if (style.edge_color) node.stroke = round_stroke(*style.edge_color, style.edge_width);
    // Both coordinate spans are cut to n, so colors[i] is read only for indices within all three
    // inputs.
    const std::size_t n = std::min({xs.size(), ys.size(), colors.size()});
    std::vector<Color> kept;
    kept.reserve(n);
    node.positions.reserve(n);
    for_each_device_point(xs.first(n), ys.first(n), map, [&](std::size_t i, Point p) {
        if (!is_finite(p)) return;
        node.positions.push_back(p);
        // Pushed together with its position, so positions[k] and colors[k] always describe the
        // same point.
        kept.push_back(colors[i]);
    });
    // When no point survives, fill is left as a default-constructed node has it.
    if (!kept.empty()) node.fill = kept.front();
    node.colors = std::move(kept);
    return node;
}

}  // namespace quenlark::data

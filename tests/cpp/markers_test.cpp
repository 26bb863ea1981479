/*
 * Covers marker construction. append_marker adds a named shape of a given radius to a path, and
 * any unrecognised name becomes a circle made of cubic arcs. make_markers_node and
 * make_colored_markers_node map x and y through a DeviceMap, keep only finite device points, and
 * drop the colours of points they drop. They take fill and stroke from the MarkerStyle. Large
 * inputs with a non-linear scale must give the same positions as mapping point by point.
 */
#include "data/markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include "param_names.h"

using namespace quenlark::data;
using namespace quenlark_core;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Short verb names keep the expected paths readable.
constexpr PathVerb M = PathVerb::MoveTo, L = PathVerb::LineTo, Z = PathVerb::ClosePath, C = PathVerb::CurveTo;

// One expected element: its verb and first point; the point is ignored for ClosePath.
struct Step {
    PathVerb verb;
    quenlark_core::Point p;
};

struct ShapeCase {
    std::string name;
    std::vector<Step> steps;
};

class MarkerShapes : public ::testing::TestWithParam<ShapeCase> {};

// Only each element's first point is compared, so later control points are not checked here.
TEST_P(MarkerShapes, TemplateOfRadiusFive) {
    quenlark_core::BezierPath path;
    append_marker(path, GetParam().name, 5.0);
    const auto& want = GetParam().steps;
    ASSERT_EQ(path.elements.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(path.elements[i].verb, want[i].verb) << i;
        if (want[i].verb != Z) {
            EXPECT_EQ(path.elements[i].pts[0], want[i].p) << i;
        }
    }
}

// Page y grows downwards: "^" has its apex at (0, -5) and its base at y = 4, while "D" is narrower
// than tall, at ±4 across and ±5 up and down.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerShapes,
    ::testing::Values(ShapeCase{"+", {{M, {-5, 0}}, {L, {5, 0}}, {M, {0, -5}}, {L, {0, 5}}}},
                      ShapeCase{"x", {{M, {-5, -5}}, {L, {5, 5}}, {M, {-5, 5}}, {L, {5, -5}}}},
                      ShapeCase{"s", {{M, {-5, -5}}, {L, {5, -5}}, {L, {5, 5}}, {L, {-5, 5}}, {Z, {}}}},
                      ShapeCase{"D", {{M, {0, -5}}, {L, {4, 0}}, {L, {0, 5}}, {L, {-4, 0}}, {Z, {}}}},
                      ShapeCase{"^", {{M, {0, -5}}, {L, {4.75, 4}}, {L, {-4.75, 4}}, {Z, {}}}},
                      ShapeCase{"v", {{M, {0, 5}}, {L, {-4.75, -4}}, {L, {4.75, -4}}, {Z, {}}}}),
    [](const auto& info) { return quenlark_test::name_from_text(info.param.name); });

// Any name outside the shape table, even empty or a near miss such as "+ " or "S", gives the
// circle.
class CircleNames : public ::testing::TestWithParam<std::string> {};

TEST_P(CircleNames, AnyOtherNameIsAFourArcCircle) {
    quenlark_core::BezierPath path;
    append_marker(path, GetParam(), 5.0);
    ASSERT_EQ(path.elements.size(), 6u);
    EXPECT_EQ(path.elements[0].verb, M);
    EXPECT_EQ(path.elements[0].pts[0], (quenlark_core::Point{5, 0}));
    // Each arc must end on the circle of radius 5 to within 1e-12.
    for (int i = 1; i <= 4; ++i) {
        const auto& e = path.elements[i];
        ASSERT_EQ(e.verb, C);
        EXPECT_NEAR(std::hypot(e.pts[2].x, e.pts[2].y), 5.0, 1e-12);
    }
    // First control point: the tangent arm 0.551915024494 r from the start, downwards on the page.
    EXPECT_EQ(path.elements[1].pts[0].x, 5.0);
    EXPECT_NEAR(path.elements[1].pts[0].y, 5.0 * 0.551915024494, 1e-12);
    // The last arc ends exactly at the start point, so the close adds no segment of its own.
    EXPECT_EQ(path.elements[4].pts[2], (quenlark_core::Point{5, 0}));
    EXPECT_EQ(path.elements[5].verb, Z);
}

INSTANTIATE_TEST_SUITE_P(Table, CircleNames, ::testing::Values("o", "", ".", "plus", "+ ", "S", "xx"),
                         [](const auto& info) { return quenlark_test::name_from_text(info.param); });

// Counts the CurveTo elements of an "o" marker of the given diameter.
std::size_t curve_count(double diameter) {
    quenlark_core::BezierPath path;
    append_marker(path, "o", diameter * 0.5);
    std::size_t n = 0;
    for (const auto& e : path.elements) n += e.verb == C;
    return n;
}

// A diameter of 10 takes the four-arc circle and 2100 takes five; infinite, huge or NaN sizes stay
// at most 1024 arcs.
TEST(CircleMarker, ArcCountGrowsWithRadiusAndStaysBounded) {
    EXPECT_EQ(curve_count(10), 4u);
    EXPECT_EQ(curve_count(2100), 5u);
    EXPECT_LE(curve_count(kInf), 1024u);
    EXPECT_LE(curve_count(1e300), 1024u);
    EXPECT_LE(curve_count(kNaN), 1024u);
}

// Builds a style with diameter 10, an optional edge colour and an edge width.
MarkerStyle style(const char* marker, std::optional<Color> edge = std::nullopt, double edge_width = 1.0) {
    MarkerStyle s;
    s.marker = marker;
    s.diameter = 10;
    s.edge_color = edge;
    s.edge_width = edge_width;
    return s;
}

// The two colours differ in every channel, so a test can tell which one was used.
const Color kFill{10, 20, 30, 255};
const Color kEdge{1, 2, 3, 4};

}  // namespace

// A 0.5 width is raised to 1 and, with no edge colour, the fill colour strokes; a NaN width also
// becomes 1.
TEST(Markers, StrokeOnlyShapesUseTheFillColourAtLeastOnePointWide) {
    const double xs[] = {1}, ys[] = {2};
    for (const char* m : {"+", "x"}) {
        const MarkersNode thin = make_markers_node(xs, ys, DeviceMap{}, style(m, std::nullopt, 0.5), kFill);
        ASSERT_TRUE(thin.stroke);
        EXPECT_EQ(thin.stroke->width, 1.0);
        EXPECT_EQ(thin.stroke->color, kFill);
        EXPECT_EQ(thin.stroke->cap, LineCap::Round);
        EXPECT_EQ(thin.stroke->join, LineJoin::Round);
        EXPECT_FALSE(thin.stroke->dash);
        EXPECT_FALSE(thin.fill);
        const MarkersNode wide = make_markers_node(xs, ys, DeviceMap{}, style(m, kEdge, 3.0), kFill);
        EXPECT_EQ(wide.stroke->width, 3.0);
        EXPECT_EQ(wide.stroke->color, kEdge);
        EXPECT_EQ(make_markers_node(xs, ys, DeviceMap{}, style(m, kEdge, kNaN), kFill).stroke->width, 1.0);
    }
}

// Filled shapes stroke only when an edge colour is given, and then with the width exactly as
// given, even below 1.
TEST(Markers, FilledShapesStrokeOnlyWithAnEdgeColourAsGiven) {
    const double xs[] = {1}, ys[] = {2};
    const MarkersNode plain = make_markers_node(xs, ys, DeviceMap{}, style("s"), kFill);
    EXPECT_FALSE(plain.stroke);
    EXPECT_EQ(plain.fill, kFill);
    const MarkersNode edged = make_markers_node(xs, ys, DeviceMap{}, style("s", kEdge, 0.5), kFill);
    ASSERT_TRUE(edged.stroke);
    EXPECT_EQ(edged.stroke->width, 0.5);
    EXPECT_EQ(edged.stroke->color, kEdge);
    EXPECT_EQ(edged.stroke->cap, LineCap::Round);
    EXPECT_FALSE(edged.colors);
    EXPECT_FALSE(edged.evenodd);
}

TEST(Markers, PositionsAreFiniteDevicePoints) {
    const double xs[] = {1, kNaN, 100, 0, 10, 7};
    const double ys[] = {1, 2, 3, 4, kInf};
    // x is on a log10 scale times 2 plus 1, and y is shifted by -1: (1, 1) maps to (1, 0) and
    // (100, 3) to (2 * 2 + 1, 2) = (5, 2). NaN, log of 0 and an infinite y are dropped, and the
    // unpaired x value 7 is unused.
    DeviceMap map{2.0, 1.0, 1.0, -1.0, ScaleFn::parse("log"), ScaleFn{}};
    const MarkersNode n = make_markers_node(xs, ys, map, style("o"), kFill);
    EXPECT_EQ(n.positions, (std::vector<quenlark_core::Point>{{1, 0}, {5, 2}}));
    // Empty inputs give an empty position list.
    EXPECT_TRUE(make_markers_node({}, {}, map, style("o"), kFill).positions.empty());
}

TEST(ColoredMarkers, DroppedPointsDropTheirColours) {
    // The first point is dropped with its colour; the third has no colour and is dropped too, so
    // only (1, 1) is kept with the second colour.
    const double xs[] = {kNaN, 1, 2};
    const double ys[] = {0, 1, 2};
    const Color colors[] = {{1, 1, 1, 1}, {2, 2, 2, 2}};
    const MarkersNode n = make_colored_markers_node(xs, ys, DeviceMap{}, style("+", std::nullopt, 0.5), colors);
    EXPECT_EQ(n.positions, (std::vector<quenlark_core::Point>{{1, 1}}));
    ASSERT_TRUE(n.colors);
    EXPECT_EQ(*n.colors, (std::vector<Color>{{2, 2, 2, 2}}));
    // The fill here equals the single kept colour.
    EXPECT_EQ(n.fill, (Color{2, 2, 2, 2}));
    EXPECT_FALSE(n.stroke);  // no special stroke for "+" here
    // "+" is two separate lines of two elements each.
    EXPECT_EQ(n.marker.elements.size(), 4u);

    // An empty colour list keeps no points and sets no fill, but the edge stroke still takes its
    // width of 0.25 as given.
    const MarkersNode none = make_colored_markers_node(xs, ys, DeviceMap{}, style("o", kEdge, 0.25), {});
    ASSERT_TRUE(none.colors);
    EXPECT_TRUE(none.colors->empty());
    EXPECT_FALSE(none.fill);
    EXPECT_EQ(none.stroke->width, 0.25);
}

namespace {

class LargeMarkers : public ::testing::TestWithParam<const char*> {};

// Large arrays with a non-linear scale are mapped on the worker pool in windows; the positions (and the
// colours kept with them) are those of mapping each point in turn and keeping the finite ones.
TEST_P(LargeMarkers, SameNodeAsMappingPointByPoint) {
    // The colour list is 1000 entries short, so the last points are kept by the plain node but not
    // by the coloured one.
    const std::size_t n = 140'003;
    std::vector<double> xs(n), ys(n);
    std::vector<Color> colors(n - 1000);
    for (std::size_t i = 0; i < n; ++i) {
        // NaN at every 4999th index and an infinite y at every 7001st add further dropped points.
        xs[i] = i % 4999 == 3 ? kNaN : std::sin(static_cast<double>(i)) * 50.0;  // negatives leave the log domain
        ys[i] = i % 7001 == 2 ? kInf : static_cast<double>(i % 977) * 0.1;
        if (i < colors.size()) colors[i] = Color{std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16), 255};
    }
    const DeviceMap map{2.0, 1.0, -1.5, 300.0, ScaleFn::parse(GetParam()), ScaleFn::parse("symlog")};
    std::vector<quenlark_core::Point> positions, colored_positions;
    std::vector<Color> kept;
    // Reference result: map each point in turn and keep the finite ones, with their colours where
    // they have any.
    for (std::size_t i = 0; i < n; ++i) {
        const quenlark_core::Point p = map(xs[i], ys[i]);
        if (!is_finite(p)) continue;
        positions.push_back(p);
        if (i < colors.size()) {
            colored_positions.push_back(p);
            kept.push_back(colors[i]);
        }
    }
    // Some points must have been dropped, or the filtering would go untested.
    ASSERT_LT(positions.size(), n);
    EXPECT_EQ(make_markers_node(xs, ys, map, style("o"), kFill).positions, positions);
    const MarkersNode colored = make_colored_markers_node(xs, ys, map, style("s"), colors);
    EXPECT_EQ(colored.positions, colored_positions);
    EXPECT_EQ(colored.colors, kept);
}

// The x scale is log or linear; y is symlog in both cases.
INSTANTIATE_TEST_SUITE_P(Table, LargeMarkers, ::testing::Values("log", "linear"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

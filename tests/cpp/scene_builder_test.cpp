/*
 * Checks SceneBuilder's stack of open groups and the make_* node helpers. Groups opened with
 * begin_group collect pushed nodes and enter their parent, or the scene, only when end_group
 * closes them. Depth is capped at kMaxOpenGroups, and a refused group leaves the stack as it was.
 * The path, image and group helpers are checked for how they turn style text into stroke settings,
 * how they flip and trim image bytes, how they order rectangle bounds and build a circle clip, and
 * how many arcs a circle gets for its radius.
 */
#include "data/scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/errors.h"
#include "core/geometry.h"
#include "param_names.h"

using namespace quenlark::data;

namespace {

// A two-point path with the default style, used as a leaf node.
PathNode simple_path() {
    const Point pts[] = {{0, 0}, {1, 1}};
    return make_path_node(pts, PathStyle{});
}

}  // namespace

TEST(SceneBuilder, NestedGroupsLandInTheirParents) {
    SceneBuilder b(640, 480);
    b.begin_group(make_group(kIdentity, std::nullopt, 1.0f, std::nullopt));
    b.begin_group(make_group(kIdentity, std::nullopt, 0.5f, std::nullopt));
    b.push_node(Node{simple_path()});
    // The pushed path sits inside the innermost open group, so nothing has reached the scene yet.
    EXPECT_TRUE(b.scene().nodes.empty());
    b.end_group();
    b.end_group();
    // Only after both groups close does the scene hold the outer group, with the inner group and
    // the path nested inside it.
    ASSERT_EQ(b.scene().nodes.size(), 1u);
    const auto& outer = std::get<Group>(b.scene().nodes[0].value);
    ASSERT_EQ(outer.children.size(), 1u);
    const auto& inner = std::get<Group>(outer.children[0].value);
    EXPECT_FLOAT_EQ(inner.opacity, 0.5f);
    ASSERT_EQ(inner.children.size(), 1u);
    EXPECT_EQ(inner.children[0].tag(), Node::Tag::Path);
}

TEST(SceneBuilder, EndGroupWithoutOpenGroupDoesNothing) {
    SceneBuilder b(10, 10);
    // An end_group with nothing open must not throw or add anything.
    b.end_group();
    EXPECT_TRUE(b.scene().nodes.empty());
}

TEST(SceneBuilder, NestingIsBoundedAndARefusedGroupChangesNothing) {
    SceneBuilder b(10, 10);
    for (std::size_t i = 0; i < SceneBuilder::kMaxOpenGroups; ++i)
        b.begin_group(make_group(kIdentity, std::nullopt, 1.0f, std::nullopt));
    // One group past the cap throws ValueError, and the stack keeps the cap's count with the last
    // accepted group, opacity 1.0, on top.
    EXPECT_THROW(b.begin_group(make_group(kIdentity, std::nullopt, 0.5f, std::nullopt)), quenlark::ValueError);
    EXPECT_EQ(b.open_groups().size(), SceneBuilder::kMaxOpenGroups);
    EXPECT_FLOAT_EQ(b.open_groups().back().opacity, 1.0f);
    for (std::size_t i = 0; i < SceneBuilder::kMaxOpenGroups; ++i) b.end_group();
    ASSERT_EQ(b.scene().nodes.size(), 1u);
    std::size_t depth = 0;
    // Follows each group's first child down the chain and counts one per group, so closing every
    // group must give exactly kMaxOpenGroups levels.
    for (const Node* n = &b.scene().nodes[0]; n; ++depth) {
        const auto& g = std::get<Group>(n->value);
        n = g.children.empty() ? nullptr : &g.children[0];
    }
    EXPECT_EQ(depth, SceneBuilder::kMaxOpenGroups);
}

TEST(SceneBuilder, OpenGroupsAreNotInTheTree) {
    SceneBuilder b(10, 10);
    b.begin_group(make_group(kIdentity, std::nullopt, 1.0f, std::nullopt));
    // The group still open holds the node, and the scene tree does not see it.
    b.push_node(Node{simple_path()});
    EXPECT_TRUE(b.scene().nodes.empty());
    EXPECT_EQ(b.open_groups().size(), 1u);
}

TEST(PathNode, ElementsStrokeAndFillRule) {
    const Point pts[] = {{0, 0}, {1, 0}, {1, 1}};
    PathStyle style;
    style.stroke_color = Color{1, 2, 3, 4};
    style.close = true;
    style.dash = std::vector<float>{4.0f};
    // These spellings are not matched, so the node falls back to a Butt cap, a Round join and
    // evenodd off; with no fill colour set there is no fill.
    style.cap = "Round";
    style.join = "MITER";
    style.fill_rule = "EvenOdd";
    const PathNode n = make_path_node(pts, style);
    // Three points with close give four elements: the MoveTo first and the ClosePath last.
    ASSERT_EQ(n.path.elements.size(), 4u);
    EXPECT_EQ(n.path.elements[0].verb, PathVerb::MoveTo);
    EXPECT_EQ(n.path.elements[3].verb, PathVerb::ClosePath);
    ASSERT_TRUE(n.stroke);
    EXPECT_FALSE(n.stroke->dash);  // one entry is not a dash
    EXPECT_EQ(n.stroke->cap, LineCap::Butt);
    EXPECT_EQ(n.stroke->join, LineJoin::Round);
    EXPECT_FALSE(n.evenodd);
    EXPECT_FALSE(n.fill);
}

TEST(PathNode, EmptyPointsIgnoreClose) {
    PathStyle style;
    style.close = true;
    // close adds nothing to an empty point list, yet one point gets a MoveTo followed by a
    // ClosePath.
    EXPECT_TRUE(make_path_node({}, style).path.empty());
    const Point one[] = {{2, 3}};
    const PathNode n = make_path_node(one, style);
    ASSERT_EQ(n.path.elements.size(), 2u);
    EXPECT_EQ(n.path.elements[1].verb, PathVerb::ClosePath);
}

TEST(ImageNode, FlipsAndNormalisedRectangle) {
    // 2 x 2 pixels: p00 p01 / p10 p11, each pixel's bytes all equal to its label.
    ByteBuffer px;
    for (std::uint8_t v : {1, 2, 3, 4})
        for (int k = 0; k < 4; ++k) px.push_back(v);
    // Both flips reverse the pixel order to 4, 3, 2, 1; the negative extents -5 and -6 are
    // normalised so x runs 5..10 and y 14..20.
    const ImageNode both = make_image_node(px, 2, 2, 10, 20, -5, -6, true, true);
    EXPECT_EQ((*both.image.data)[0], 4);
    EXPECT_EQ((*both.image.data)[4], 3);
    EXPECT_EQ((*both.image.data)[8], 2);
    EXPECT_DOUBLE_EQ(both.x0, 5);
    EXPECT_DOUBLE_EQ(both.x1, 10);
    EXPECT_DOUBLE_EQ(both.y0, 14);
    EXPECT_DOUBLE_EQ(both.y1, 20);

    // The last flag alone swaps the two rows, giving 3, 4, 1, 2.
    const ImageNode rows = make_image_node(px, 2, 2, 0, 0, 1, 1, false, true);
    EXPECT_EQ((*rows.image.data)[0], 3);
    EXPECT_EQ((*rows.image.data)[4], 4);

    ByteBuffer short_px(px.begin(), px.begin() + 15);
    // Fifteen bytes cannot hold 2 x 2 pixels, so the flip is skipped and the bytes are kept as
    // given.
    const ImageNode kept = make_image_node(short_px, 2, 2, 0, 0, 1, 1, true, false);
    EXPECT_EQ(*kept.image.data, short_px);

    // A flip keeps exactly width * height * 4 bytes: surplus bytes go, also for an image without pixels.
    ByteBuffer long_px = px;
    long_px.push_back(9);
    // Seventeen bytes with a flip come out as exactly 16, and a zero width or height gives empty
    // data.
    EXPECT_EQ(make_image_node(long_px, 2, 2, 0, 0, 1, 1, false, true).image.data->size(), 16u);
    for (const auto& [w, h] : {std::pair{0u, 3u}, std::pair{3u, 0u}}) {
        EXPECT_TRUE(make_image_node({}, w, h, 0, 0, 1, 1, false, true).image.data->empty());
        EXPECT_TRUE(make_image_node({1, 2, 3, 4}, w, h, 0, 0, 1, 1, true, false).image.data->empty());
    }
}

TEST(ImageNode, NanExtentUsesTheOtherBound) {
    // With a NaN width, x1 equals x0 = 3, while the height 2 still gives y1 = 4 + 2 = 6.
    const ImageNode n = make_image_node({}, 0, 0, 3, 4, NAN, 2, false, false);
    EXPECT_DOUBLE_EQ(n.x0, 3);
    EXPECT_DOUBLE_EQ(n.x1, 3);
    EXPECT_DOUBLE_EQ(n.y1, 6);
}

TEST(Group, CircleClipWinsOverRectangle) {
    // With both a rectangle and a circle at (5, 5) radius 1, the clip is the circle's path.
    const Group g = make_group(kIdentity, std::array<double, 4>{0, 0, 10, 10}, 1.0f, std::array<double, 3>{5, 5, 1});
    ASSERT_TRUE(g.clip);
    const auto& e = g.clip->path.elements;
    ASSERT_EQ(e.size(), 6u);  // MoveTo, four arcs, ClosePath
    // The path starts at the centre plus the radius along x, (6, 5), and the fourth arc must
    // return to that exact point.
    EXPECT_EQ(e[0].pts[0], (Point{6, 5}));
    EXPECT_EQ(e[4].pts[2], (Point{6, 5}));  // last arc ends exactly at the start
    // First arc: control points on the tangent, arm 0.551915024494.
    EXPECT_DOUBLE_EQ(e[1].pts[0].x, 6);
    // The first control point sits on the tangent at (6, 5), 0.551915024494 times the radius above
    // the start.
    EXPECT_DOUBLE_EQ(e[1].pts[0].y, 5 + 0.551915024494);
}

struct ArcCase {
    double radius;
    int arcs;
};

class CircleArcs : public ::testing::TestWithParam<ArcCase> {};

TEST_P(CircleArcs, CountFollowsTheRadius) {
    const auto c = GetParam();
    EXPECT_EQ(circle_arc_count(c.radius, 0.05), c.arcs);
    // The path holds one MoveTo and one ClosePath besides the arcs.
    EXPECT_EQ(circle_path(0, 0, c.radius, 0.05).elements.size(), static_cast<std::size_t>(c.arcs) + 2);
}

// With tolerance 0.05 a circle gets at least four arcs and the radius's sign is ignored; 255 needs
// a fifth arc, 1000 six, infinite or huge radii are capped at 1024, and NaN gets four.
INSTANTIATE_TEST_SUITE_P(Radii, CircleArcs,
                         ::testing::Values(ArcCase{1, 4}, ArcCase{-1, 4}, ArcCase{254.9, 4}, ArcCase{255, 5},
                                           ArcCase{1000, 6}, ArcCase{INFINITY, 1024}, ArcCase{1e300, 1024},
                                           ArcCase{NAN, 4}),
                         [](const auto& info) { return "radius_" + quenlark_test::name_from_number(info.param.radius); });

/*
 * Checks how BezierPath stores its verbs in PathElements: elements read back in writing order by
 * iteration and by index, point slots a verb does not use read back as zero, and lists, appends
 * and equality behave as on a sequence.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/scene.h"

using quenlark_core::BezierPath;
using quenlark_core::PathElement;
using quenlark_core::PathElements;
using quenlark_core::PathVerb;
using quenlark_core::Point;

namespace {

// Every verb, with points that tell the elements and their points apart.
BezierPath every_verb() {
    BezierPath p;
    p.move_to({1, 2});
    p.line_to({3, 4});
    p.quad_to({5, 6}, {7, 8});
    p.curve_to({9, 10}, {11, 12}, {13, 14});
    p.close();
    // A segment after close is stored as a plain LineTo; no move is inserted, as kEveryVerb shows.
    p.line_to({15, 16});
    return p;
}

// Unused point slots are written as default points so the comparison covers all three.
const std::vector<PathElement> kEveryVerb{
    {PathVerb::MoveTo, {Point{1, 2}, {}, {}}},
    {PathVerb::LineTo, {Point{3, 4}, {}, {}}},
    {PathVerb::QuadTo, {Point{5, 6}, Point{7, 8}, {}}},
    {PathVerb::CurveTo, {Point{9, 10}, Point{11, 12}, Point{13, 14}}},
    {PathVerb::ClosePath, {}},
    {PathVerb::LineTo, {Point{15, 16}, {}, {}}},
};

TEST(PathElements, ReadBackAsTheElementsWrittenInOrderAndByIndex) {
    const BezierPath p = every_verb();
    ASSERT_EQ(p.elements.size(), kEveryVerb.size());
    std::vector<PathElement> iterated;
    for (const auto& e : p.elements) iterated.push_back(e);
    EXPECT_EQ(iterated, kEveryVerb);
    for (std::size_t i = 0; i < kEveryVerb.size(); ++i) EXPECT_EQ(p.elements[i], kEveryVerb[i]) << i;
}

TEST(PathElements, UnusedPointsReadAsZero) {
    PathElements e;
    // Extra points given to LineTo and ClosePath are not kept: LineTo reads back with one point,
    // ClosePath with none.
    e.push_back({PathVerb::LineTo, {Point{1, 1}, Point{7, 7}, Point{9, 9}}});
    e.push_back({PathVerb::ClosePath, {Point{5, 5}, {}, {}}});
    EXPECT_EQ(e[0], (PathElement{PathVerb::LineTo, {Point{1, 1}, {}, {}}}));
    EXPECT_EQ(e[1], (PathElement{PathVerb::ClosePath, {}}));
}

TEST(PathElements, ListsAppendsAndEquality) {
    const PathElements listed{kEveryVerb[0], kEveryVerb[1], kEveryVerb[2], kEveryVerb[3], kEveryVerb[4],
                              kEveryVerb[5]};
    EXPECT_EQ(listed, every_verb().elements);

    PathElements joined{kEveryVerb[0], kEveryVerb[3]};
    // append adds the other elements after the existing two, in their order.
    joined.append(every_verb().elements);
    ASSERT_EQ(joined.size(), 2 + kEveryVerb.size());
    EXPECT_EQ(joined[1], kEveryVerb[3]);
    for (std::size_t i = 0; i < kEveryVerb.size(); ++i) EXPECT_EQ(joined[2 + i], kEveryVerb[i]) << i;

    BezierPath other = every_verb();
    other.line_to({0, 0});
    EXPECT_NE(other, every_verb());
    const PathElements none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
}

}  // namespace

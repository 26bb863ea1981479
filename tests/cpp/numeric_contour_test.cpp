/*
 * Checks contour_lines on distance-from-centre grids, where each level's true contour is a circle:
 * whole rings come back as one closed loop per level, in level order; a NaN column opens its ring;
 * and bad grids throw ValueError.
 */
#include "numerics/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/errors.h"

using quenlark::numerics::contour_lines;

namespace {

// A w x w grid of the distance from the centre.
std::vector<double> distance_field(std::uint32_t w) {
    std::vector<double> z;
    // For w = 41 the centre is 20, the 20.0 subtracted from each point in the ring test.
    const double c = (w - 1) / 2.0;
    for (std::uint32_t r = 0; r < w; ++r)
        for (std::uint32_t col = 0; col < w; ++col) z.push_back(std::hypot(r - c, col - c));
    return z;
}

}  // namespace

TEST(ContourLines, RingsGiveOneClosedLoopPerLevelThatStaysOnItsRadius) {
    const std::uint32_t w = 41;
    const std::vector<double> z = distance_field(w);
    const double levels[] = {3.3, 7.5, 15.2};
    const auto lines = contour_lines(z, w, w, levels);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k].level_index, k);
        EXPECT_TRUE(lines[k].closed);
        for (const auto& p : lines[k].points) EXPECT_NEAR(std::hypot(p.x - 20.0, p.y - 20.0), levels[k], 0.1);
    }
}

TEST(ContourLines, NanColumnOpensTheLoopAtTheGap) {
    // A closed ring cut by a column of NaN: the loop becomes one open chain whose ends face the gap.
    const std::uint32_t w = 21;
    std::vector<double> z = distance_field(w);
    // Rows 0 to 9 of column 10, the centre column for w = 21, so only the ring's upper crossing of
    // that column falls in the gap.
    for (std::uint32_t r = 0; r < 10; ++r) z[r * w + 10] = NAN;
    const double level = 6.5;
    const auto lines = contour_lines(z, w, w, std::span(&level, 1));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].closed);
    EXPECT_EQ(lines[0].points.front().x, 9.0);
    EXPECT_EQ(lines[0].points.back().x, 11.0);
}

TEST(ContourLines, GridCheckRunsFirst) {
    const double level = 0.5;
    // Three values for a 2 x 2 grid.
    EXPECT_THROW(contour_lines(std::vector<double>(3), 2, 2, std::span(&level, 1)), quenlark::ValueError);
    // 65536 squared is 2^32 cells, past 32 bits; with empty data and no levels the call must still
    // throw.
    EXPECT_THROW(contour_lines({}, 65536, 65536, {}), quenlark::ValueError);
}

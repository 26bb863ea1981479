// Contour lines of a regular grid by marching squares, stitched into polylines through shared grid edges.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/scene.h"

namespace quenlark::numerics {

struct ContourLine {
    std::size_t level_index;  // position of the level in the level list
    bool closed;                // a closed line does not repeat its first point
    std::vector<quenlark_core::Point> points;  // grid coordinates: x = column, y = row
};

// Lines of every level, level after level; within a level, the open chains first, then the closed loops,
// each in the order of the cell where its walk starts. `values` holds h rows of w values (surplus ignored);
// a corner is inside when its value >= the level, and cells with a non-finite corner are skipped.
// Throws ValueError when the values do not form a w x h grid.
std::vector<ContourLine> contour_lines(std::span<const double> values, std::uint32_t w, std::uint32_t h,
                                       std::span<const double> levels);

}  // namespace quenlark::numerics

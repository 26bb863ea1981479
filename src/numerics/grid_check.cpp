/*
 * Validates that a flat count of values covers a w by h grid, and builds the overflow message that
 * it shares with its callers.
 */
#include "numerics/grid_check.h"

#include "common/errors.h"

namespace quenlark::numerics {

std::string grid_overflow_error(std::string_view caller, std::uint32_t w, std::uint32_t h) {
    return std::string(caller) + ": grid shape " + std::to_string(w) + "x" + std::to_string(h) + " overflows";
}

void check_grid(std::size_t n_values, std::uint32_t w, std::uint32_t h, std::string_view caller) {
    const std::uint64_t cells = std::uint64_t{w} * h;  // two 32-bit factors cannot overflow 64 bits
    // For example, 70000 x 70000 = 4.9e9 is over the 32-bit limit and throws before the count
    // test.
    if (cells > 0xFFFF'FFFFull) throw ValueError(grid_overflow_error(caller, w, h));
    // Only too few values fail. Extra values pass and are ignored by the callers' grids.
    if (n_values < cells)
        throw ValueError(std::string(caller) + ": grid is " + std::to_string(w) + "x" + std::to_string(h) + " = " +
                         std::to_string(cells) + " values but only " + std::to_string(n_values) +
                         " were given; rows must all be the same length");
}

}  // namespace quenlark::numerics

// The check that a flat array of values really holds a w x h grid, shared by the contour functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlark::numerics {

// "<caller>: grid shape <w>x<h> overflows".
std::string grid_overflow_error(std::string_view caller, std::uint32_t w, std::uint32_t h);

// Throws ValueError when w * h does not fit in 32 bits or when fewer than w * h values were given.
// Surplus values are allowed.
void check_grid(std::size_t n_values, std::uint32_t w, std::uint32_t h, std::string_view caller);

}  // namespace quenlark::numerics

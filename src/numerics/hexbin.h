// Hexagonal binning: points counted into the hexagons whose centres are two interleaved rectangular
// lattices (lattice 1 on the grid nodes, lattice 2 on the cell centres between them).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quenlark::numerics {

struct HexCell {
    double x;
    double y;
    double count;
};

struct Hexbin {
    // Lattice 1 row by row ((nx + 1) x (ny + 1)), then lattice 2 row by row (nx x ny), empty cells included.
    std::vector<HexCell> cells;
    double sx;  // lattice spacing along x
    double sy;  // lattice spacing along y
};

// Rows of the grid for a given number of columns: trunc(nx / sqrt 3), at least 1.
std::uint32_t hexbin_rows(std::uint32_t nx);

// Bins the pairs (xs[i], ys[i]) into a grid of max(gridsize, 1) columns over the given bounds (swapped
// when reversed, widened when degenerate). Non-finite points and points outside the grid are dropped.
// Throws MemoryError when the cells would exceed the allocation limit.
Hexbin hexbin(std::span<const double> xs, std::span<const double> ys, std::uint32_t gridsize, double xlo,
              double xhi, double ylo, double yhi);

}  // namespace quenlark::numerics

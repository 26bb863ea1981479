/*
 * Counts 2D points into hexagons centred on two interleaved lattices: the nodes of an nx by ny
 * grid over the bounds, and the centres of its cells. The size is checked through a GuardedOutput
 * before any other work, and that same guard wraps each later allocation. Each point goes to the
 * nearer lattice centre under a metric that weights y by 3. The counts are then emitted with their
 * centres, lattice 1 first.
 */
#include "numerics/hexbin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/numeric.h"
#include "numerics/alloc_guard.h"

namespace quenlark::numerics {

namespace {

constexpr double kSqrt3 = 1.7320508075688772;

struct Bounds {
    double min;
    double max;
};

// Orders the bounds and widens an empty (or NaN) interval so that the lattice spacing is not zero.
Bounds widened(double lo, double hi) {
    Bounds b{lo, hi};
    if (hi < lo) std::swap(b.min, b.max);
    // The negated test also catches NaN bounds. Equal bounds are widened by a tenth of their
    // magnitude each way, so (5, 5) becomes (4.5, 5.5); zero has no magnitude, hence the fixed
    // (-0.1, 0.1).
    if (!(b.max > b.min)) {
        if (b.min == 0.0 && b.max == 0.0) return {-0.1, 0.1};
        b.max += std::fabs(b.max) * 0.1;
        b.min -= std::fabs(b.min) * 0.1;
    }
    return b;
}

GuardedOutput guard_cell_count(std::uint32_t nx, std::uint32_t ny) {
    // Counts (one double per cell) and the output cells (three doubles each); estimated in doubles because
    // the exact cell count of a huge grid does not fit in 64 bits.
    const double cells = (nx + 1.0) * (ny + 1.0) + static_cast<double>(nx) * ny;
    return GuardedOutput("hexbin", std::to_string(nx) + " x " + std::to_string(ny) + " cells",
                         cells * (sizeof(double) + sizeof(HexCell)));
}

double squared(double v) { return v * v; }

}  // namespace

std::uint32_t hexbin_rows(std::uint32_t nx) {
    // For example, nx = 10 gives trunc(5.77) = 5 rows, and nx = 1 gives 0, which is raised to 1.
    return std::max<std::uint32_t>(saturating_cast<std::uint32_t>(std::trunc(nx / kSqrt3)), 1);
}

Hexbin hexbin(std::span<const double> xs, std::span<const double> ys, std::uint32_t gridsize, double xlo,
              double xhi, double ylo, double yhi) {
    const std::uint32_t nx = std::max<std::uint32_t>(gridsize, 1);
    const std::uint32_t ny = hexbin_rows(nx);
    const GuardedOutput output = guard_cell_count(nx, ny);

    const Bounds bx = widened(xlo, xhi);
    const Bounds by = widened(ylo, yhi);
    // Only x is padded, so that a point on the upper x bound still falls inside the last column.
    const double pad = (bx.max - bx.min) * 1e-9;
    const double xmin = bx.min - pad;
    // The padded x range is split into nx columns, so lattice 1 has nx + 1 node columns running
    // from xmin to the padded upper bound.
    const double sx = ((bx.max + pad) - xmin) / nx;
    const double ymin = by.min;
    const double sy = (by.max - by.min) / ny;

    const std::size_t rows1 = std::size_t{ny} + 1;
    const auto zeros = [&](std::size_t n) { return output.allocate([n] { return std::vector<double>(n, 0.0); }); };
    // Lattice 1 is stored column by column at column * (ny + 1) + row; lattice 2 likewise at
    // column * ny + row.
    std::vector<double> lattice1 = zeros((std::size_t{nx} + 1) * rows1);
    std::vector<double> lattice2 = zeros(std::size_t{nx} * ny);
    const double cols1_end = nx + 1.0, rows1_end = ny + 1.0;
    const double cols2_end = nx, rows2_end = ny;

    const std::size_t m = std::min(xs.size(), ys.size());
    for (std::size_t k = 0; k < m; ++k) {
        const double x = xs[k], y = ys[k];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double u = (x - xmin) / sx;
        const double v = (y - ymin) / sy;
        const double ru = std::round(u), rv = std::round(v);
        const double fu = std::floor(u), fv = std::floor(v);
        // These are squared distances in lattice units to the nearest lattice 1 node (u and v
        // rounded) and to the nearest lattice 2 centre (floors plus one half). Ties go to lattice
        // 1. For example, u = v = 0.4 gives d1 = 0.64 and d2 = 0.04, so the point goes to lattice
        // 2.
        const double d1 = 3.0 * squared(v - rv) + squared(u - ru);
        const double d2 = 3.0 * squared(v - fv - 0.5) + squared(u - fu - 0.5);
        if (d1 <= d2) {
            // A point beyond the grid is dropped rather than clamped to the edge.
            if (ru >= 0.0 && ru < cols1_end && rv >= 0.0 && rv < rows1_end)
                lattice1[saturating_cast<std::size_t>(ru) * rows1 + saturating_cast<std::size_t>(rv)] += 1.0;
        } else if (fu >= 0.0 && fu < cols2_end && fv >= 0.0 && fv < rows2_end) {
            lattice2[saturating_cast<std::size_t>(fu) * ny + saturating_cast<std::size_t>(fv)] += 1.0;
        }
    }

    Hexbin out{{}, sx, sy};
    // Reserving the exact total keeps push_back from reallocating, so this is the last allocation,
    // and it too is reported through the guard.
    output.allocate([&] { out.cells.reserve(lattice1.size() + lattice2.size()); });
    // The loops run over rows outside and columns inside, which transposes the column-major
    // storage into the row-by-row order of Hexbin::cells.
    for (std::size_t j = 0; j <= ny; ++j)
        for (std::size_t i = 0; i <= nx; ++i)
            out.cells.push_back({xmin + sx * static_cast<double>(i), ymin + sy * static_cast<double>(j),
                                 lattice1[i * rows1 + j]});
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i)
            out.cells.push_back({xmin + sx * (static_cast<double>(i) + 0.5),
                                 ymin + sy * (static_cast<double>(j) + 0.5), lattice2[i * ny + j]});
    return out;
}

}  // namespace quenlark::numerics

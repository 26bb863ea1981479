// Equal-width histograms of one array and rectangular 2D histograms of point pairs. Counts are doubles.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quenlark::numerics {

struct Histogram {
    std::vector<double> edges;   // bins + 1 edges, edge i = lo + w * i
    std::vector<double> counts;  // bins counts (densities when asked for)
};

// Counts the finite values inside [lo, hi] into max(bins, 1) equal bins. Without a range, the range is that
// of the finite values ((0, 1) when there is none); a non-finite bound gives (0, 1) and lo == hi widens
// hi by 1. Every counted value lies within its bin's returned edges (the last bin is closed).
// Throws MemoryError when the edges and counts would exceed the allocation limit.
Histogram histogram(std::span<const double> values, std::uint32_t bins,
                    std::optional<std::array<double, 2>> range, bool density);

// Counts the pairs (xs[i], ys[i]) inside the closed bounds into nx columns by ny rows; cell (ix, iy) is
// entry iy * nx + ix. Throws ValueError when nx or ny is 0 and MemoryError when the cells are too large.
std::vector<double> hist2d(std::span<const double> xs, std::span<const double> ys, std::uint32_t nx,
                           std::uint32_t ny, double xlo, double xhi, double ylo, double yhi);

}  // namespace quenlark::numerics

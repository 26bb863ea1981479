#include "module/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/errors.h"
#include "common/numeric.h"
#include "module/alloc_guard.h"

namespace quenlark::module {

namespace {

struct Range {
    double lo;
    double hi;
};

// Minimum and maximum of the finite values, (0, 1) when there is none.
Range finite_range_or_unit(std::span<const double> values) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool found = false;
    for (const double v : values) {
        if (!std::isfinite(v)) continue;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
        found = true;
    }
    return found ? Range{lo, hi} : Range{0.0, 1.0};
}

Range repaired(Range r) {
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) r = {0.0, 1.0};
    if (r.lo == r.hi) r.hi = r.lo + 1.0;
    return r;
}

void guard_histogram_size(std::uint32_t n) {
    // Edges and counts together: 2n + 1 doubles.
    const double bytes = (2.0 * n + 1.0) * 8.0;
    check_alloc("histogram", std::to_string(n) + " bins", bytes);
}

// The bin of v from its offset, moved by at most a step or two so that edges[i] <= v < edges[i + 1]
// holds for the edges actually returned: (v - lo) / w can round across an edge that lo + w * i rounds
// the other way. The last bin also takes values up to hi.
std::size_t bin_index(double v, double lo, double w, const std::vector<double>& edges) {
    const std::size_t n = edges.size() - 1;
    std::size_t i = std::min(saturating_cast<std::size_t>((v - lo) / w), n - 1);
    while (i > 0 && v < edges[i]) --i;
    while (i + 1 < n && v >= edges[i + 1]) ++i;
    return i;
}

}  // namespace

Histogram histogram(std::span<const double> values, std::uint32_t bins,
                    std::optional<std::array<double, 2>> range, bool density) {
    const std::uint32_t n = std::max<std::uint32_t>(bins, 1);
    guard_histogram_size(n);
    const Range r = repaired(range ? Range{(*range)[0], (*range)[1]} : finite_range_or_unit(values));
    const double w = (r.hi - r.lo) / n;

    Histogram out;
    out.edges.resize(std::size_t{n} + 1);
    for (std::size_t i = 0; i <= n; ++i) out.edges[i] = r.lo + w * static_cast<double>(i);
    out.counts.assign(n, 0.0);

    double total = 0.0;
    for (const double v : values) {
        if (v > r.hi || !std::isfinite(v) || v < r.lo) continue;
        out.counts[bin_index(v, r.lo, w, out.edges)] += 1.0;
        total += 1.0;
    }

    if (density) {
        const double d = w * total;
        if (d != 0.0)
            for (double& c : out.counts) c /= d;
    }
    return out;
}

std::vector<double> hist2d(std::span<const double> xs, std::span<const double> ys, std::uint32_t nx,
                           std::uint32_t ny, double xlo, double xhi, double ylo, double yhi) {
    if (nx == 0 || ny == 0) throw ValueError("hist2d needs at least one bin on each axis; got nx=0 or ny=0");
    const double nxf = nx, nyf = ny;
    check_alloc("hist2d", std::to_string(nx) + " x " + std::to_string(ny) + " bins", nxf * nyf * 8.0);

    std::vector<double> cells(std::size_t{nx} * ny, 0.0);
    const double sx = xhi > xlo ? xhi - xlo : 1.0;
    const double sy = yhi > ylo ? yhi - ylo : 1.0;
    const std::size_t m = std::min(xs.size(), ys.size());
    for (std::size_t k = 0; k < m; ++k) {
        const double x = xs[k], y = ys[k];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (y > yhi || y < ylo || x > xhi || x < xlo) continue;
        const auto ix = std::min<std::uint64_t>(saturating_cast<std::uint64_t>((x - xlo) / sx * nxf), nx - 1);
        const auto iy = std::min<std::uint64_t>(saturating_cast<std::uint64_t>((y - ylo) / sy * nyf), ny - 1);
        cells[iy * nx + ix] += 1.0;
    }
    return cells;
}

}  // namespace quenlark::module

#include "numerics/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/errors.h"
#include "common/numeric.h"
#include "numerics/alloc_guard.h"
#include "numerics/ranges.h"

namespace quenlark::numerics {

namespace {

struct Range {
    double lo;
    double hi;
};

// f truncated toward zero, NaN and negatives as 0, limited to last. (The signed conversion is a single
// instruction; the unsigned one is not.)
std::uint64_t truncated_index(double f, std::uint64_t last) {
    const std::int64_t i = saturating_cast<std::int64_t>(f);
    return i <= 0 ? 0 : std::min(static_cast<std::uint64_t>(i), last);
}

// The range of the finite values (the autoscaling scan), (0, 1) when there is none.
Range finite_range_or_unit(std::span<const double> values) {
    const std::optional<Bounds> b = data_range(values);
    return b ? Range{b->min, b->max} : Range{0.0, 1.0};
}

Range repaired(Range r) {
    if (!std::isfinite(r.lo) || !std::isfinite(r.hi)) r = {0.0, 1.0};
    if (r.lo == r.hi) r.hi = r.lo + 1.0;
    return r;
}

GuardedOutput guard_histogram_size(std::uint32_t n) {
    // Edges and counts together: 2n + 1 doubles.
    const double bytes = (2.0 * n + 1.0) * 8.0;
    return GuardedOutput("histogram", std::to_string(n) + " bins", bytes);
}

// The bin of v: the i with edges[i] <= v < edges[i + 1] (the last bin takes everything from its lower
// edge on). The offset (v - lo) / w only gives a first guess: it can round across an edge that lo + w * i
// rounds the other way (0.85 in 20 bins over (0, 1) gives 17, whose lower edge is 0.8500000000000001),
// and what is counted must agree with the edges returned. Being a guess, it is taken with the reciprocal
// of w (a multiplication is much cheaper than a division); a wrong guess is settled by a binary search
// over the (non-decreasing) edges.
class BinLocator {
public:
    BinLocator(double lo, double w, const std::vector<double>& edges)
        : lo_(lo), inv_w_(1.0 / w), last_(static_cast<double>(edges.size() - 2)), edges_(edges) {}

    std::size_t operator()(double v) const {
        const std::size_t n = edges_.size() - 1;
        const double guess = (v - lo_) * inv_w_;
        // v >= lo, so the guess is >= 0 or NaN (a zero or infinite width); NaN and overshoot both become
        // the last bin, so the conversion is always in range (a saturating one cost a quarter of the loop).
        const auto i = static_cast<std::size_t>(guess < last_ ? guess : last_);
        if (edges_[i] <= v && (i + 1 == n || v < edges_[i + 1])) return i;
        // edges[0] is lo itself (or NaN when the width overflowed): the search starts after it.
        const auto end = edges_.begin() + static_cast<std::ptrdiff_t>(n);
        return static_cast<std::size_t>(std::upper_bound(edges_.begin() + 1, end, v) - edges_.begin()) - 1;
    }

private:
    double lo_;
    double inv_w_;
    double last_;
    const std::vector<double>& edges_;
};

}  // namespace

Histogram histogram(std::span<const double> values, std::uint32_t bins,
                    std::optional<std::array<double, 2>> range, bool density) {
    const std::uint32_t n = std::max<std::uint32_t>(bins, 1);
    const GuardedOutput output = guard_histogram_size(n);
    const Range r = repaired(range ? Range{(*range)[0], (*range)[1]} : finite_range_or_unit(values));
    const double w = (r.hi - r.lo) / n;

    Histogram out = output.allocate(
        [n] { return Histogram{std::vector<double>(std::size_t{n} + 1), std::vector<double>(n, 0.0)}; });
    for (std::size_t i = 0; i <= n; ++i) out.edges[i] = r.lo + w * static_cast<double>(i);

    // lo and hi are finite here, so the range test also skips NaN and infinities.
    const BinLocator locate(r.lo, w, out.edges);
    std::uint64_t total = 0;  // an integer, so that the loop carries no floating-point dependency chain
    for (const double v : values) {
        if (!(v >= r.lo && v <= r.hi)) continue;
        out.counts[locate(v)] += 1.0;
        ++total;
    }

    if (density) {
        const double d = w * static_cast<double>(total);
        if (d != 0.0)
            for (double& c : out.counts) c /= d;
    }
    return out;
}

std::vector<double> hist2d(std::span<const double> xs, std::span<const double> ys, std::uint32_t nx,
                           std::uint32_t ny, double xlo, double xhi, double ylo, double yhi) {
    if (nx == 0 || ny == 0) throw ValueError("hist2d needs at least one bin on each axis; got nx=0 or ny=0");
    const double nxf = nx, nyf = ny;
    const GuardedOutput output("hist2d", std::to_string(nx) + " x " + std::to_string(ny) + " bins", nxf * nyf * 8.0);

    std::vector<double> cells = output.allocate([&] { return std::vector<double>(std::size_t{nx} * ny, 0.0); });
    const double sx = xhi > xlo ? xhi - xlo : 1.0;
    const double sy = yhi > ylo ? yhi - ylo : 1.0;
    const std::size_t m = std::min(xs.size(), ys.size());
    for (std::size_t k = 0; k < m; ++k) {
        const double x = xs[k], y = ys[k];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        if (y > yhi || y < ylo || x > xhi || x < xlo) continue;
        const std::uint64_t ix = truncated_index((x - xlo) / sx * nxf, nx - 1);
        const std::uint64_t iy = truncated_index((y - ylo) / sy * nyf, ny - 1);
        cells[iy * nx + ix] += 1.0;
    }
    return cells;
}

}  // namespace quenlark::numerics

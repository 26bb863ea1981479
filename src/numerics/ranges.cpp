#include "numerics/ranges.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace quenlark::numerics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Finite means the exponent field is not all ones: subnormals and both zeros count.
inline bool is_finite(double v) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000ull;
    return (std::bit_cast<std::uint64_t>(v) & kExponent) != kExponent;
}

// v when it qualifies, else NaN, which no comparison lets into the bounds. Selected with a bit mask, for
// tests that split ordinary data at random (the sign of a value): a branch there, which compilers make of a
// plain conditional, mispredicts half the time and costs twice the scan. Tests that skip rarely (finiteness)
// branch instead, which is cheaper when it predicts.
inline double candidate(double v, bool qualifies) {
    const std::uint64_t keep = std::uint64_t{0} - static_cast<std::uint64_t>(qualifies);
    const std::uint64_t bits = (std::bit_cast<std::uint64_t>(v) & keep) | (std::bit_cast<std::uint64_t>(kNaN) & ~keep);
    return std::bit_cast<double>(bits);
}

// Running bounds of one scan. Minimum and maximum are kept as separate scalars: packed together they
// form one dependency chain and halve the speed of the scan.
class Scan {
public:
    // Strict comparisons: among equal values the first one seen stays; NaN changes nothing.
    void add(double c) {
        min_ = c < min_ ? c : min_;
        max_ = c > max_ ? c : max_;
    }
    // Qualifying values are finite, so the minimum left the +infinity it started at exactly when one came.
    bool found() const { return min_ <= max_; }
    Bounds bounds() const { return {min_, max_}; }
    std::optional<Bounds> result() const {
        if (!found()) return std::nullopt;
        return bounds();
    }

private:
    double min_ = std::numeric_limits<double>::infinity();
    double max_ = -std::numeric_limits<double>::infinity();
};

}  // namespace

std::optional<Bounds> data_range(std::span<const double> values) {
    Scan scan;
    for (const double v : values)
        if (is_finite(v)) scan.add(v);
    return scan.result();
}

std::optional<Bounds> positive_range(std::span<const double> values) {
    Scan scan;
    for (const double v : values) scan.add(candidate(v, is_finite(v) & (v > 0.0)));
    return scan.result();
}

std::optional<PairedBounds> paired_range(std::span<const double> xs, std::span<const double> ys) {
    Scan x, y;
    const std::size_t n = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_finite(xs[i]) || !is_finite(ys[i])) continue;
        x.add(xs[i]);
        y.add(ys[i]);
    }
    if (!x.found()) return std::nullopt;
    return PairedBounds{x.bounds(), y.bounds()};
}

std::optional<Bounds> offset_range(std::span<const double> values, std::span<const double> offsets, bool two_sided) {
    Scan scan;
    const std::size_t n = std::min(values.size(), offsets.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (two_sided) {
            const double low = values[i] - offsets[i];
            if (is_finite(low)) scan.add(low);
        }
        const double high = values[i] + offsets[i];
        if (is_finite(high)) scan.add(high);
    }
    return scan.result();
}

}  // namespace quenlark::numerics

/*
 * Computes the bounds of the finite values in spans in four ways: over all values, over the
 * positive ones only, over x and y pairs kept together, or over values shifted by per-item
 * offsets. Each function feeds the values it accepts into one Scan and returns nullopt when none
 * were accepted.
 */
#include "module/ranges.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace quenlark::module {

namespace {

// Finite means the exponent field is not all ones: subnormals and both zeros count.
inline bool is_finite(double v) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000ull;
    // Infinities and NaNs are the only doubles with every exponent bit set, so one mask test
    // rejects both.
    return (std::bit_cast<std::uint64_t>(v) & kExponent) != kExponent;
}

// Running bounds of one scan.
class Scan {
public:
    void add(double v) {
        if (v < min_) min_ = v;
        if (v > max_) max_ = v;
        found_ = true;
    }
    bool found() const { return found_; }
    Bounds bounds() const { return {min_, max_}; }
    std::optional<Bounds> result() const {
        if (!found_) return std::nullopt;
        return bounds();
    }

private:
    // The infinite starting bounds let the first add set both min and max. found_ is tracked
    // separately, so an empty scan is not mistaken for a result.
    double min_ = std::numeric_limits<double>::infinity();
    double max_ = -std::numeric_limits<double>::infinity();
    bool found_ = false;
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
    for (const double v : values)
        if (is_finite(v) && v > 0.0) scan.add(v);
    return scan.result();
}

std::optional<PairedBounds> paired_range(std::span<const double> xs, std::span<const double> ys) {
    Scan x, y;
    // Items past the end of the shorter span are ignored.
    const std::size_t n = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A pair is dropped whole when either coordinate is not finite, so both scans see the same
        // points and x.found() also answers for y.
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
            // Each end is tested after the arithmetic. For example, value 1e308 with offset 1e308
            // gives an infinite high end, which is skipped, while its low end 0 still counts.
            const double low = values[i] - offsets[i];
            if (is_finite(low)) scan.add(low);
        }
        const double high = values[i] + offsets[i];
        if (is_finite(high)) scan.add(high);
    }
    return scan.result();
}

}  // namespace quenlark::module

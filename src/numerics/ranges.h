// Finite bounds of data series, one pass each, for autoscaling. Non-finite values are skipped, never raised.
#pragma once

#include <optional>
#include <span>

namespace quenlark::numerics {

// Minimum and maximum of the values that qualified. Updates are strict comparisons, so among equal values
// the first one seen is kept (visible only for signed zeros).
struct Bounds {
    double min;
    double max;
};

struct PairedBounds {
    Bounds x;
    Bounds y;
};

// Bounds of the finite values.
std::optional<Bounds> data_range(std::span<const double> values);
// Bounds of the finite values greater than zero.
std::optional<Bounds> positive_range(std::span<const double> values);
// x and y bounds over the indices where both xs[i] and ys[i] are finite; the longer array's surplus is ignored.
std::optional<PairedBounds> paired_range(std::span<const double> xs, std::span<const double> ys);
// Bounds of values[i] + offsets[i] (one-sided) or of values[i] - offsets[i] and values[i] + offsets[i]
// (two-sided), each candidate counting only when finite.
std::optional<Bounds> offset_range(std::span<const double> values, std::span<const double> offsets, bool two_sided);

}  // namespace quenlark::numerics

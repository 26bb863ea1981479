// Finite bounds of data series, one pass each, for autoscaling. Non-finite values are skipped, never raised.
#pragma once

#include <optional>
#include <span>

#include "common/number_array.h"

namespace quenlark::numerics {

using quenlark::NumberArray;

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

// Each scan reads its arrays once, block by block, in place when they hold host-order f64.

// Bounds of the finite values.
std::optional<Bounds> data_range(const NumberArray& values);
// Bounds of the finite values greater than zero.
std::optional<Bounds> positive_range(const NumberArray& values);
// x and y bounds over the indices where both xs[i] and ys[i] are finite; the longer array's surplus is ignored.
std::optional<PairedBounds> paired_range(const NumberArray& xs, const NumberArray& ys);
// Bounds of values[i] + offsets[i] (one-sided) or of values[i] - offsets[i] and values[i] + offsets[i]
// (two-sided), each candidate counting only when finite.
std::optional<Bounds> offset_range(const NumberArray& values, const NumberArray& offsets, bool two_sided);

inline std::optional<Bounds> data_range(std::span<const double> values) { return data_range(NumberArray::of(values)); }
inline std::optional<Bounds> positive_range(std::span<const double> values) {
    return positive_range(NumberArray::of(values));
}
inline std::optional<PairedBounds> paired_range(std::span<const double> xs, std::span<const double> ys) {
    return paired_range(NumberArray::of(xs), NumberArray::of(ys));
}
inline std::optional<Bounds> offset_range(std::span<const double> values, std::span<const double> offsets,
                                          bool two_sided) {
    return offset_range(NumberArray::of(values), NumberArray::of(offsets), two_sided);
}

}  // namespace quenlark::numerics

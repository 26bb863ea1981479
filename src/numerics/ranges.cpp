#include "numerics/ranges.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace quenlark::numerics {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values are read and judged this many at a time; a block and its candidates stay in the first-level cache.
constexpr std::size_t kBlock = 1024;

// Finite means the exponent field is not all ones: subnormals and both zeros count.
inline bool is_finite(double v) {
    constexpr std::uint64_t kExponent = 0x7ff0000000000000ull;
    return (std::bit_cast<std::uint64_t>(v) & kExponent) != kExponent;
}

// v when it qualifies, else NaN, which no comparison lets into the bounds. Selected with a bit mask, so
// that the loops filling candidates have no branch and vectorise.
inline double candidate(double v, bool qualifies) {
    const std::uint64_t keep = std::uint64_t{0} - static_cast<std::uint64_t>(qualifies);
    const std::uint64_t bits = (std::bit_cast<std::uint64_t>(v) & keep) | (std::bit_cast<std::uint64_t>(kNaN) & ~keep);
    return std::bit_cast<double>(bits);
}

// Running bounds of one scan, in the order of the values.
class Scan {
public:
    // Strict comparisons: among equal values the first one seen stays; NaN changes nothing.
    void add(double c) {
        min_ = c < min_ ? c : min_;
        max_ = c > max_ ? c : max_;
    }
    // The bounds of a later stretch of values, with the same rule: a tie keeps the earlier value.
    void merge(const Bounds& b) {
        min_ = b.min < min_ ? b.min : min_;
        max_ = b.max > max_ ? b.max : max_;
    }
    // Qualifying values are finite, so the minimum left the +infinity it started at exactly when one came.
    bool found() const { return min_ <= max_; }
    Bounds bounds() const { return {min_, max_}; }
    std::optional<Bounds> result() const {
        if (!found()) return std::nullopt;
        return bounds();
    }

private:
    double min_ = kInf;
    double max_ = -kInf;
};

// Values side by side in one 16-byte vector (the vector registers every x86-64 and ARMv8 processor has):
// two doubles, or four floats. Arithmetic and comparisons work lane by lane; a scalar operand is spread to
// every lane.
using Pair = double __attribute__((vector_size(16)));
using Quad = float __attribute__((vector_size(16)));

template <class V>
using LaneOf = std::remove_cvref_t<decltype(V{}[0])>;

template <class V>
inline V load_lanes(const LaneOf<V>* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Each lane: the value when `keep` is set in that lane, else NaN.
template <class V, class Mask>
inline V keep_or_nan(V v, Mask keep) {
    const V nan = V{} + std::numeric_limits<LaneOf<V>>::quiet_NaN();
    return keep ? v : nan;
}

// Each lane: the value when it is finite (x - x is 0 exactly then, NaN for infinities and NaN), else NaN.
template <class V>
inline V finite_lanes(V v) {
    return keep_or_nan(v, (v - v) == V{});
}

// Each lane: the value when it is finite and greater than zero, else NaN.
template <class V>
inline V positive_lanes(V v) {
    return keep_or_nan(v, (v > V{}) & (v < V{} + std::numeric_limits<LaneOf<V>>::infinity()));
}

// Bounds of n candidates (NaN for a value that does not qualify), as a strict scan in order gives them,
// merged into `scan`: lanes(i) gives the vector V of candidates from i on, one(i) candidate i as a double.
// Four vectors of lanes compare side by side, which meets equal values in another order than the scan;
// the only equal values that differ are +0 and -0, so a zero bound is then replaced by the first zero
// candidate, the one the scan keeps. `ahead(i)` asks for the memory behind the candidates of one step
// (a cache line of values) some way ahead of them. Float candidates compare as their doubles do.
template <class V, class LanesAt, class One, class Ahead>
void scan_candidates(std::size_t n, LanesAt lanes, One one, Ahead ahead, Scan& scan) {
    constexpr std::size_t kWidth = sizeof(V) / sizeof(LaneOf<V>);
    const V up = V{} + std::numeric_limits<LaneOf<V>>::infinity();
    V lo[4] = {up, up, up, up}, hi[4] = {-up, -up, -up, -up};
    std::size_t i = 0;
    for (; i + 4 * kWidth <= n; i += 4 * kWidth) {
        ahead(i);
        for (std::size_t k = 0; k < 4; ++k) {
            const V c = lanes(i + kWidth * k);
            lo[k] = c < lo[k] ? c : lo[k];
            hi[k] = c > hi[k] ? c : hi[k];
        }
    }
    Scan block;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t lane = 0; lane < kWidth; ++lane) block.merge({lo[k][lane], hi[k][lane]});
    for (; i < n; ++i) block.add(one(i));
    if (!block.found()) return;
    Bounds b = block.bounds();
    if (b.min == 0.0 || b.max == 0.0) {
        std::size_t first = 0;
        while (one(first) != 0.0) ++first;
        if (b.min == 0.0) b.min = one(first);
        if (b.max == 0.0) b.max = one(first);
    }
    scan.merge(b);
}

// The finite value itself, else NaN.
inline double finite_candidate(double v) { return candidate(v, is_finite(v)); }

// The floats themselves when the array holds host-order float32 one after another: scanned as floats, four
// to a vector, with twice the values per instruction of their doubles (widening is exact and keeps order).
const float* host_floats(const NumberArray& a) {
    const bool floats = a.format.kind == NumberKind::Float && a.format.size == sizeof(float) && !a.format.swapped &&
                        a.stride == static_cast<std::ptrdiff_t>(sizeof(float)) &&
                        reinterpret_cast<std::uintptr_t>(a.first) % alignof(float) == 0;
    return floats ? reinterpret_cast<const float*>(a.first) : nullptr;
}

// A scan of single values qualifying by `keep` (a lanes-to-lanes function), in blocks.
template <class Keep, class KeepOne>
std::optional<Bounds> scan_values(const NumberArray& values, Keep keep, KeepOne keep_one) {
    Scan scan;
    if (const float* f = host_floats(values)) {
        for (std::size_t from = 0; from < values.size; from += kBlock) {
            const std::size_t n = std::min(kBlock, values.size - from);
            const float* v = f + from;
            scan_candidates<Quad>(
                n, [v, keep](std::size_t i) { return keep(load_lanes<Quad>(v + i)); },
                [v, keep_one](std::size_t i) { return keep_one(static_cast<double>(v[i])); },
                [v](std::size_t i) { prefetch_ahead(v + i); }, scan);
        }
        return scan.result();
    }
    double scratch[kBlock];
    for (std::size_t from = 0; from < values.size; from += kBlock) {
        const std::size_t n = std::min(kBlock, values.size - from);
        const double* v = values.read(from, n, scratch).data();
        scan_candidates<Pair>(
            n, [v, keep](std::size_t i) { return keep(load_lanes<Pair>(v + i)); },
            [v, keep_one](std::size_t i) { return keep_one(v[i]); }, [v](std::size_t i) { prefetch_ahead(v + i); },
            scan);
    }
    return scan.result();
}

// Calls f(a, b, n) for consecutive blocks of n values of two arrays, as far as the shorter one goes.
template <class F>
void for_each_block_pair(const NumberArray& first, const NumberArray& second, F&& f) {
    double first_scratch[kBlock], second_scratch[kBlock];
    const std::size_t size = std::min(first.size, second.size);
    for (std::size_t from = 0; from < size; from += kBlock) {
        const std::size_t n = std::min(kBlock, size - from);
        f(first.read(from, n, first_scratch).data(), second.read(from, n, second_scratch).data(), n);
    }
}

}  // namespace

std::optional<Bounds> data_range(const NumberArray& values) {
    return scan_values(
        values, [](auto v) { return finite_lanes(v); }, [](double v) { return finite_candidate(v); });
}

std::optional<Bounds> positive_range(const NumberArray& values) {
    return scan_values(
        values, [](auto v) { return positive_lanes(v); },
        [](double v) { return candidate(v, is_finite(v) & (v > 0.0)); });
}

std::optional<PairedBounds> paired_range(const NumberArray& xs, const NumberArray& ys) {
    Scan x, y;
    for_each_block_pair(xs, ys, [&](const double* vx, const double* vy, std::size_t n) {
        auto both = [vx, vy](std::size_t i) { return is_finite(vx[i]) & is_finite(vy[i]); };
        auto both_pair = [&](std::size_t i) {
            const Pair px = load_lanes<Pair>(vx + i), py = load_lanes<Pair>(vy + i);
            return ((px - px) == Pair{}) & ((py - py) == Pair{});
        };
        scan_candidates<Pair>(
            n, [&](std::size_t i) { return keep_or_nan(load_lanes<Pair>(vx + i), both_pair(i)); },
            [&](std::size_t i) { return candidate(vx[i], both(i)); },
            [&](std::size_t i) {
                prefetch_ahead(vx + i);
                prefetch_ahead(vy + i);
            },
            x);
        // The block is in the cache now.
        scan_candidates<Pair>(
            n, [&](std::size_t i) { return keep_or_nan(load_lanes<Pair>(vy + i), both_pair(i)); },
            [&](std::size_t i) { return candidate(vy[i], both(i)); }, [](std::size_t) {}, y);
    });
    if (!x.found()) return std::nullopt;
    return PairedBounds{x.bounds(), y.bounds()};
}

std::optional<Bounds> offset_range(const NumberArray& values, const NumberArray& offsets, bool two_sided) {
    Scan scan;
    for_each_block_pair(values, offsets, [&](const double* v, const double* o, std::size_t n) {
        if (two_sided) {
            // Candidates in the order of the scan: the difference of an index, then its sum.
            auto one = [v, o](std::size_t k) {
                const std::size_t i = k / 2;
                return finite_candidate(k % 2 == 0 ? v[i] - o[i] : v[i] + o[i]);
            };
            scan_candidates<Pair>(
                2 * n, [&](std::size_t k) { return finite_lanes(Pair{v[k / 2] - o[k / 2], v[k / 2] + o[k / 2]}); },
                one,
                [&](std::size_t k) {
                    prefetch_ahead(v + k / 2);
                    prefetch_ahead(o + k / 2);
                },
                scan);
        } else {
            scan_candidates<Pair>(
                n, [&](std::size_t i) { return finite_lanes(load_lanes<Pair>(v + i) + load_lanes<Pair>(o + i)); },
                [v, o](std::size_t i) { return finite_candidate(v[i] + o[i]); },
                [&](std::size_t i) {
                    prefetch_ahead(v + i);
                    prefetch_ahead(o + i);
                },
                scan);
        }
    });
    return scan.result();
}

}  // namespace quenlark::numerics

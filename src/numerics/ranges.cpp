#include "numerics/ranges.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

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

// Two values side by side (the vector registers every x86-64 and ARMv8 processor has).
using Pair = double __attribute__((vector_size(16)));

inline Pair load_pair(const double* p) {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Each lane: the value when `keep` is set in that lane, else NaN.
template <class Mask>
inline Pair keep_or_nan(Pair v, Mask keep) {
    const Pair nan{kNaN, kNaN};
    return keep ? v : nan;
}

// Each lane: the value when it is finite (x - x is 0 exactly then, NaN for infinities and NaN), else NaN.
inline Pair finite_pair(Pair v) { return keep_or_nan(v, (v - v) == Pair{0.0, 0.0}); }

// Bounds of n candidates (NaN for a value that does not qualify), as a strict scan in order gives them,
// merged into `scan`: pair(i) gives candidates i and i + 1, one(i) candidate i. Eight lanes compare side
// by side, which meets equal values in another order than the scan; the only equal values that differ
// are +0 and -0, so a zero bound is then replaced by the first zero candidate, the one the scan keeps.
// `ahead(i)` asks for the memory behind candidates i to i + 7 some way ahead of them.
template <class PairOf, class One, class Ahead>
void scan_candidates(std::size_t n, PairOf pair, One one, Ahead ahead, Scan& scan) {
    const Pair up{kInf, kInf}, down{-kInf, -kInf};
    Pair lo[4] = {up, up, up, up}, hi[4] = {down, down, down, down};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        ahead(i);
        for (std::size_t k = 0; k < 4; ++k) {
            const Pair c = pair(i + 2 * k);
            lo[k] = c < lo[k] ? c : lo[k];
            hi[k] = c > hi[k] ? c : hi[k];
        }
    }
    Scan block;
    for (std::size_t k = 0; k < 4; ++k)
        for (std::size_t lane = 0; lane < 2; ++lane) block.merge({lo[k][lane], hi[k][lane]});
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

}  // namespace

std::optional<Bounds> data_range(const NumberArray& values) {
    Scan scan;
    double scratch[kBlock];
    for (std::size_t from = 0; from < values.size; from += kBlock) {
        const std::size_t n = std::min(kBlock, values.size - from);
        const double* v = values.read(from, n, scratch).data();
        scan_candidates(
            n, [v](std::size_t i) { return finite_pair(load_pair(v + i)); },
            [v](std::size_t i) { return finite_candidate(v[i]); }, [v](std::size_t i) { prefetch_ahead(v + i); },
            scan);
    }
    return scan.result();
}

std::optional<Bounds> positive_range(const NumberArray& values) {
    Scan scan;
    double scratch[kBlock];
    const Pair zero{0.0, 0.0}, inf{kInf, kInf};
    for (std::size_t from = 0; from < values.size; from += kBlock) {
        const std::size_t n = std::min(kBlock, values.size - from);
        const double* v = values.read(from, n, scratch).data();
        scan_candidates(
            n,
            [&](std::size_t i) {
                const Pair p = load_pair(v + i);
                return keep_or_nan(p, (p > zero) & (p < inf));
            },
            [v](std::size_t i) { return candidate(v[i], is_finite(v[i]) & (v[i] > 0.0)); },
            [v](std::size_t i) { prefetch_ahead(v + i); }, scan);
    }
    return scan.result();
}

std::optional<PairedBounds> paired_range(const NumberArray& xs, const NumberArray& ys) {
    Scan x, y;
    double x_scratch[kBlock], y_scratch[kBlock];
    const std::size_t size = std::min(xs.size, ys.size);
    const Pair zero{0.0, 0.0};
    for (std::size_t from = 0; from < size; from += kBlock) {
        const std::size_t n = std::min(kBlock, size - from);
        const double* vx = xs.read(from, n, x_scratch).data();
        const double* vy = ys.read(from, n, y_scratch).data();
        auto both = [vx, vy](std::size_t i) { return is_finite(vx[i]) & is_finite(vy[i]); };
        auto both_pair = [&](std::size_t i) {
            const Pair px = load_pair(vx + i), py = load_pair(vy + i);
            return ((px - px) == zero) & ((py - py) == zero);
        };
        scan_candidates(
            n, [&](std::size_t i) { return keep_or_nan(load_pair(vx + i), both_pair(i)); },
            [&](std::size_t i) { return candidate(vx[i], both(i)); },
            [&](std::size_t i) {
                prefetch_ahead(vx + i);
                prefetch_ahead(vy + i);
            },
            x);
        // The block is in the cache now.
        scan_candidates(
            n, [&](std::size_t i) { return keep_or_nan(load_pair(vy + i), both_pair(i)); },
            [&](std::size_t i) { return candidate(vy[i], both(i)); }, [](std::size_t) {}, y);
    }
    if (!x.found()) return std::nullopt;
    return PairedBounds{x.bounds(), y.bounds()};
}

std::optional<Bounds> offset_range(const NumberArray& values, const NumberArray& offsets, bool two_sided) {
    Scan scan;
    double v_scratch[kBlock], o_scratch[kBlock];
    const std::size_t size = std::min(values.size, offsets.size);
    for (std::size_t from = 0; from < size; from += kBlock) {
        const std::size_t n = std::min(kBlock, size - from);
        const double* v = values.read(from, n, v_scratch).data();
        const double* o = offsets.read(from, n, o_scratch).data();
        if (two_sided) {
            // Candidates in the order of the scan: the difference of an index, then its sum.
            auto one = [v, o](std::size_t k) {
                const std::size_t i = k / 2;
                return finite_candidate(k % 2 == 0 ? v[i] - o[i] : v[i] + o[i]);
            };
            scan_candidates(
                2 * n, [&](std::size_t k) { return finite_pair(Pair{v[k / 2] - o[k / 2], v[k / 2] + o[k / 2]}); },
                one,
                [&](std::size_t k) {
                    prefetch_ahead(v + k / 2);
                    prefetch_ahead(o + k / 2);
                },
                scan);
        } else {
            scan_candidates(
                n, [&](std::size_t i) { return finite_pair(load_pair(v + i) + load_pair(o + i)); },
                [v, o](std::size_t i) { return finite_candidate(v[i] + o[i]); },
                [&](std::size_t i) {
                    prefetch_ahead(v + i);
                    prefetch_ahead(o + i);
                },
                scan);
        }
    }
    return scan.result();
}

}  // namespace quenlark::numerics

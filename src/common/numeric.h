// Small numeric helpers shared by every subsystem.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace quenlark {

// Float -> integer conversion that saturates at the target's bounds and maps NaN to 0.
// A plain cast of NaN or of an out-of-range value is undefined behaviour; every such conversion goes here.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) {
    if (v != v) return 0;
    constexpr I lo = std::numeric_limits<I>::min();
    constexpr I hi = std::numeric_limits<I>::max();
    if (v <= static_cast<F>(lo)) return lo;
    // static_cast<F>(hi) may round up to 2^N, which is out of range: compare with >=.
    if (v >= static_cast<F>(hi)) return hi;
    return static_cast<I>(v);
}

// a * b for sizes, or nullopt when the product does not fit in 64 bits.
inline std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

inline std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    auto ab = checked_mul(a, b);
    if (!ab) return std::nullopt;
    return checked_mul(*ab, c);
}

// Rounds halves away from zero (Rust's f64::round, C's round).
inline double round_half_away(double v) { return std::round(v); }

}  // namespace quenlark

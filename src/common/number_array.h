// A one-dimensional array of fixed-size numbers as a foreign buffer lays them out: booleans, signed or
// unsigned integers and binary floats of 1 to 8 bytes, in either byte order, at any stride. It is read as
// f64 values, block by block, without a copy when it already holds contiguous host-order f64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quenlark {

enum class NumberKind : std::uint8_t { Bool, Signed, Unsigned, Float };

struct NumberFormat {
    NumberKind kind = NumberKind::Float;
    std::uint8_t size = 8;  // bytes: 1, 2, 4 or 8 (Bool 1; Float 2, 4 or 8)
    bool swapped = false;   // stored in the byte order opposite to the host's
    // Whether the format string had no byte-order character or "@": the native sizes and order.
    bool native = true;
    bool operator==(const NumberFormat&) const = default;
};

// The number format of a struct-module format string of one item ("d", "<f", ">q", "=H", "?", "@l", ...)
// whose items are `itemsize` bytes long; nullopt for anything else (several items, repeat counts, complex
// numbers, long double, pointers, characters, a size that does not match itemsize).
std::optional<NumberFormat> parse_number_format(std::string_view format, std::size_t itemsize);

// The f64 value of each element is the value the element stands for: booleans give 0.0 or 1.0 (any
// non-zero byte is true); integers the nearest double, ties to even; half and single precision floats
// widen exactly (a NaN keeps its payload in the high bits of the double's and comes out quiet, as the
// processor's single-to-double conversion makes it; a half NaN keeps its quiet bit as it is); doubles
// keep their bits.
struct NumberArray {
    const std::byte* first = nullptr;  // the first element
    std::size_t size = 0;
    std::ptrdiff_t stride = sizeof(double);  // bytes from one element to the next; may be zero or negative
    NumberFormat format;

    // An array over host f64 values.
    static NumberArray of(std::span<const double> values);

    // Elements from .. from + n - 1 (within the array) as f64: the array's own memory when it holds
    // host-order f64 one after another at 8-byte aligned addresses, else converted into `scratch`, which
    // has room for n values.
    std::span<const double> read(std::size_t from, std::size_t n, double* scratch) const;
    // The same elements converted into `out` (room for n).
    void convert(std::size_t from, std::size_t n, double* out) const;
    // Whether the array holds contiguous, aligned host-order f64 that `read` hands out in place.
    bool in_place() const;
    // Whether a float element is a NaN (false for integer and boolean formats).
    bool has_nan() const;
};

// Sequential scans of a large buffer run at a fraction of the memory's speed when they leave it to the
// processor to fetch the lines ahead of them (measured here: 6.6 against 17 GB/s for 80 MB of f64). Loops
// that stream through an array ask for the cache line 2 KiB ahead, once per line they read.
inline constexpr std::size_t kCacheLine = 64;
inline void prefetch_ahead(const void* p) { __builtin_prefetch(static_cast<const char*>(p) + 2048); }

// Calls f(span<const double>) for consecutive blocks of at most kNumberBlock values of `a`, in order.
inline constexpr std::size_t kNumberBlock = 2048;
template <class F>
void for_each_block(const NumberArray& a, F&& f) {
    double scratch[kNumberBlock];
    for (std::size_t from = 0; from < a.size; from += kNumberBlock) {
        const std::size_t n = a.size - from < kNumberBlock ? a.size - from : kNumberBlock;
        f(a.read(from, n, scratch));
    }
}

}  // namespace quenlark

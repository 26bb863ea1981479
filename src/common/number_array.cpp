/*
 * Decodes one-item struct-style format strings into a NumberFormat and widens elements of a
 * foreign buffer to f64. parse_number_format looks the format character up in a table, picks its
 * native or standard size, and decides whether elements need a byte swap. convert dispatches on
 * kind and size to a templated loop that loads the raw bits with memcpy, swaps them if needed, and
 * converts them. read skips conversion when in_place holds and hands out the buffer itself.
 * has_nan scans the whole array through for_each_block.
 */
#include "common/number_array.h"

#include <bit>
#include <cstring>

namespace quenlark {

namespace {

// Compared with the order a prefix asks for, to decide whether elements must be byte-swapped.
constexpr bool kHostLittle = std::endian::native == std::endian::little;

// Item size of a format character: the native sizes after "@" or no prefix, the standard ones otherwise.
struct FormatChar {
    char code;
    NumberKind kind;
    std::uint8_t standard_size;  // 0: only allowed with native sizes
    std::uint8_t native_size;
};

// Standard sizes are fixed widths ('l' and 'L' are 4 even where long is 8); 'n' and 'N' have none,
// so they parse only without a prefix or after '@'.
constexpr FormatChar kFormatChars[] = {
    {'?', NumberKind::Bool, 1, sizeof(bool)},
    {'b', NumberKind::Signed, 1, sizeof(signed char)},
    {'B', NumberKind::Unsigned, 1, sizeof(unsigned char)},
    {'h', NumberKind::Signed, 2, sizeof(short)},
    {'H', NumberKind::Unsigned, 2, sizeof(unsigned short)},
    {'i', NumberKind::Signed, 4, sizeof(int)},
    {'I', NumberKind::Unsigned, 4, sizeof(unsigned int)},
    {'l', NumberKind::Signed, 4, sizeof(long)},
    {'L', NumberKind::Unsigned, 4, sizeof(unsigned long)},
    {'q', NumberKind::Signed, 8, sizeof(long long)},
    {'Q', NumberKind::Unsigned, 8, sizeof(unsigned long long)},
    {'n', NumberKind::Signed, 0, sizeof(std::ptrdiff_t)},
    {'N', NumberKind::Unsigned, 0, sizeof(std::size_t)},
    {'e', NumberKind::Float, 2, 2},
    {'f', NumberKind::Float, 4, sizeof(float)},
    {'d', NumberKind::Float, 8, sizeof(double)},
};

// memcpy reads an element at any alignment, as strided foreign buffers need, without breaking
// aliasing rules.
template <class T>
T load(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Reverses the byte order of an unsigned value of 1, 2, 4 or 8 bytes; a single byte comes back
// unchanged.
template <class U>
U byteswap(U v) {
    if constexpr (sizeof(U) == 1) return v;
    else if constexpr (sizeof(U) == 2) return __builtin_bswap16(v);
    else if constexpr (sizeof(U) == 4) return __builtin_bswap32(v);
    else return __builtin_bswap64(v);
}

// IEEE binary16 to binary64, exactly; an infinity or NaN keeps its significand bits (payload and quiet bit).
double half_to_double(std::uint16_t h) {
    // Moves the half's sign from bit 15 to the double's bit 63.
    const std::uint64_t sign = std::uint64_t{h} >> 15 << 63;
    const unsigned exponent = (h >> 10u) & 0x1fu;
    const std::uint64_t significand = h & 0x3ffu;
    // All-ones exponent means infinity or NaN: the 10 significand bits go to the top of the
    // double's 52 by a shift of 42, keeping the payload.
    if (exponent == 0x1f) return std::bit_cast<double>(sign | 0x7ff0000000000000ull | significand << 42);
    if (exponent == 0) {
        const double magnitude = static_cast<double>(significand) * 0x1p-24;  // subnormal or zero, exact
        return sign ? -magnitude : magnitude;
    }
    // Normal values rebias the exponent from 15 to 1023; for example 0x3c00 has exponent 15 and
    // significand 0, which gives 1023 and so 1.0.
    return std::bit_cast<double>(sign | std::uint64_t{exponent - 15 + 1023} << 52 | significand << 42);
}

// The f64 value of the element whose raw bits (host order) are `bits`.
template <NumberKind Kind, class Bits>
double value_of(Bits bits) {
    if constexpr (Kind == NumberKind::Bool) {
        return bits != 0 ? 1.0 : 0.0;
    } else if constexpr (Kind == NumberKind::Signed) {
        // Reinterprets the unsigned bits at their own width, so the byte 0xff becomes -1 and then
        // -1.0.
        return static_cast<double>(static_cast<std::make_signed_t<Bits>>(bits));
    } else if constexpr (Kind == NumberKind::Unsigned) {
        return static_cast<double>(bits);
    } else if constexpr (sizeof(Bits) == 2) {
        return half_to_double(bits);
    } else if constexpr (sizeof(Bits) == 4) {
        return static_cast<double>(std::bit_cast<float>(bits));
    } else {
        return std::bit_cast<double>(bits);
    }
}

// Swap is a template argument, so each loop is compiled with or without the byte swap instead of
// testing for it per element.
template <NumberKind Kind, class Bits, bool Swap>
void convert_elements(const std::byte* p, std::ptrdiff_t stride, std::size_t n, double* out) {
    auto element = [](const std::byte* at) {
        const Bits bits = load<Bits>(at);
        return value_of<Kind>(Swap ? byteswap(bits) : bits);
    };
    // The contiguous loop has a constant stride, which lets the compiler vectorise it; it runs a cache line
    // at a time and asks for the line it will need a little later.
    if (stride == static_cast<std::ptrdiff_t>(sizeof(Bits))) {
        // For example, 2-byte elements give 32 per line: with n = 100, three full lines (96
        // elements) run here and the last 4 run in the tail loop.
        constexpr std::size_t kPerLine = kCacheLine / sizeof(Bits);
        std::size_t i = 0;
        for (; i + kPerLine <= n; i += kPerLine) {
            prefetch_ahead(p + i * sizeof(Bits));
            for (std::size_t k = 0; k < kPerLine; ++k) out[i + k] = element(p + (i + k) * sizeof(Bits));
        }
        for (; i < n; ++i) out[i] = element(p + i * sizeof(Bits));
    } else {
        // Asks for the element 32 places on, in the direction the stride goes.
        for (std::size_t i = 0; i < n; ++i) {
            const std::byte* at = p + static_cast<std::ptrdiff_t>(i) * stride;
            // A zero stride prefetches the same element, and a negative stride reaches backwards.
            __builtin_prefetch(at + 32 * stride);
            out[i] = element(at);
        }
    }
}

template <NumberKind Kind, class Bits>
void convert_kind(const NumberArray& a, const std::byte* p, std::size_t n, double* out) {
    if (a.format.swapped)
        convert_elements<Kind, Bits, true>(p, a.stride, n, out);
    else
        convert_elements<Kind, Bits, false>(p, a.stride, n, out);
}

template <NumberKind Kind>
void convert_integers(const NumberArray& a, const std::byte* p, std::size_t n, double* out) {
    // Any size other than 1, 2 or 4 is read as 8 bytes.
    switch (a.format.size) {
        case 1: return convert_kind<Kind, std::uint8_t>(a, p, n, out);
        case 2: return convert_kind<Kind, std::uint16_t>(a, p, n, out);
        case 4: return convert_kind<Kind, std::uint32_t>(a, p, n, out);
        default: return convert_kind<Kind, std::uint64_t>(a, p, n, out);
    }
}

void convert_floats(const NumberArray& a, const std::byte* p, std::size_t n, double* out) {
    switch (a.format.size) {
        case 2: return convert_kind<NumberKind::Float, std::uint16_t>(a, p, n, out);
        case 4: return convert_kind<NumberKind::Float, std::uint32_t>(a, p, n, out);
        default: return convert_kind<NumberKind::Float, std::uint64_t>(a, p, n, out);
    }
}

}  // namespace

// For example, "<d" with itemsize 8 clears native, sets swapped only on a big-endian host, and
// takes the standard size 8. An empty string, a bare prefix or two characters fail the
// one-character check.
std::optional<NumberFormat> parse_number_format(std::string_view format, std::size_t itemsize) {
    NumberFormat f;
    if (!format.empty() && std::string_view("@=<>!").find(format[0]) != std::string_view::npos) {
        const char order = format[0];
        format.remove_prefix(1);
        f.native = order == '@';
        // '@' and '=' mean host order, '<' means little-endian, and '>' and '!' mean big-endian.
        const bool little = order == '<' || ((order == '@' || order == '=') && kHostLittle);
        f.swapped = little != kHostLittle;
    }
    if (format.size() != 1) return std::nullopt;
    for (const FormatChar& c : kFormatChars) {
        if (c.code != format[0]) continue;
        const std::size_t size = f.native ? c.native_size : c.standard_size;
        // A native-only character under a standard prefix (size 0), or a size that differs from
        // itemsize, is rejected even though the character matched.
        if (size == 0 || size != itemsize) return std::nullopt;
        f.kind = c.kind;
        f.size = static_cast<std::uint8_t>(size);
        // A single byte has no order, so no prefix makes such elements swapped.
        if (f.size == 1) f.swapped = false;
        return f;
    }
    return std::nullopt;
}

NumberArray NumberArray::of(std::span<const double> values) {
    // The default format is unswapped 8-byte Float with a stride of 8, so in_place holds whenever
    // the data is double-aligned.
    return {reinterpret_cast<const std::byte*>(values.data()), values.size(), sizeof(double), NumberFormat{}};
}

bool NumberArray::in_place() const {
    // read hands this memory out as const double*, which is why the element size, host order, unit
    // stride and double alignment are all checked here.
    return format.kind == NumberKind::Float && format.size == sizeof(double) && !format.swapped &&
           stride == static_cast<std::ptrdiff_t>(sizeof(double)) &&
           reinterpret_cast<std::uintptr_t>(first) % alignof(double) == 0;
}

void NumberArray::convert(std::size_t from, std::size_t n, double* out) const {
    // The stride is signed, so a negative stride walks backwards from first.
    const std::byte* p = first + static_cast<std::ptrdiff_t>(from) * stride;
    switch (format.kind) {
        case NumberKind::Bool: return convert_kind<NumberKind::Bool, std::uint8_t>(*this, p, n, out);
        case NumberKind::Signed: return convert_integers<NumberKind::Signed>(*this, p, n, out);
        case NumberKind::Unsigned: return convert_integers<NumberKind::Unsigned>(*this, p, n, out);
        case NumberKind::Float: return convert_floats(*this, p, n, out);
    }
}

std::span<const double> NumberArray::read(std::size_t from, std::size_t n, double* scratch) const {
    // The span points into the array's own memory and is valid only as long as that memory is;
    // scratch is left untouched.
    if (in_place()) return {reinterpret_cast<const double*>(first) + from, n};
    convert(from, n, scratch);
    return {scratch, n};
}

bool NumberArray::has_nan() const {
    // Integer and boolean elements always convert to finite doubles, so only floats need the scan.
    if (format.kind != NumberKind::Float) return false;
    bool nan = false;
    for_each_block(*this, [&](std::span<const double> block) {
        // v != v is true only for NaN; the scan continues to the end rather than stopping at the
        // first NaN.
        for (const double v : block) nan |= v != v;
    });
    return nan;
}

}  // namespace quenlark

/*
 * Tests NumberArray, a strided view over raw bytes that converts elements of one numeric kind to
 * double, and parse_number_format, which turns a struct-style format string and item size into a
 * NumberFormat or refuses it. Helpers build byte buffers from typed vectors, can reverse each
 * element's bytes, and wrap them as packed arrays whose format carries the matching swap flag. The
 * conversion tests pin exact bit patterns for half and single widening, NaN payloads, and
 * round-to-nearest-even of 64-bit integers. The rest cover negative, zero and unaligned strides,
 * sub-ranges, in-place reads against scratch copies, block iteration and the NaN check.
 */
#include "common/number_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using quenlark::NumberArray;
using quenlark::NumberFormat;
using quenlark::NumberKind;
using quenlark::parse_number_format;

namespace {

// Host byte order: "<" needs a swap only on a big-endian host, ">" and "!" only on a little-endian
// one.
constexpr bool kLittle = std::endian::native == std::endian::little;

// In want the fields are kind, size, whether bytes need swapping on this host, and a flag that is
// true only for the bare and "@" forms.
struct FormatCase {
    const char* name;
    const char* format;
    std::size_t itemsize;
    bool readable;
    NumberFormat want;
};

class ParseFormat : public testing::TestWithParam<FormatCase> {};

// A refused format must give nullopt; the parsed value is compared only for readable cases.
TEST_P(ParseFormat, ReadsStructFormatsOfOneNumber) {
    const FormatCase& c = GetParam();
    const auto f = parse_number_format(c.format, c.itemsize);
    ASSERT_EQ(f.has_value(), c.readable);
    if (c.readable) {
        EXPECT_EQ(*f, c.want);
    }
}

// Refusals shown here: "n" has no standard size under "=", the item size must equal the format's
// size, and repeat counts, complex, long double, char, pointer, pad bytes, an empty string and two
// order prefixes are all rejected. A one-byte ">B" never needs a swap.
const FormatCase kFormats[] = {
    {"double", "d", 8, true, {NumberKind::Float, 8, false, true}},
    {"double_native_prefix", "@d", 8, true, {NumberKind::Float, 8, false, true}},
    {"double_host_order", "=d", 8, true, {NumberKind::Float, 8, false, false}},
    {"double_little", "<d", 8, true, {NumberKind::Float, 8, !kLittle, false}},
    {"double_big", ">d", 8, true, {NumberKind::Float, 8, kLittle, false}},
    {"float_network", "!f", 4, true, {NumberKind::Float, 4, kLittle, false}},
    {"half", "e", 2, true, {NumberKind::Float, 2, false, true}},
    {"long_native", "l", sizeof(long), true, {NumberKind::Signed, sizeof(long), false, true}},
    {"long_standard", "<l", 4, true, {NumberKind::Signed, 4, !kLittle, false}},
    {"ulonglong_big", ">Q", 8, true, {NumberKind::Unsigned, 8, kLittle, false}},
    {"ssize_native", "n", sizeof(std::ptrdiff_t), true, {NumberKind::Signed, sizeof(std::ptrdiff_t), false, true}},
    {"bool", "?", 1, true, {NumberKind::Bool, 1, false, true}},
    {"byte_big", ">B", 1, true, {NumberKind::Unsigned, 1, false, false}},
    {"signed_byte", "b", 1, true, {NumberKind::Signed, 1, false, true}},
    {"ssize_standard", "=n", 8, false, {}},
    {"size_mismatch", "d", 4, false, {}},
    {"long_standard_mismatch", ">l", 8, false, {}},
    {"complex", "Zd", 16, false, {}},
    {"repeat_count", "2d", 16, false, {}},
    {"long_double", "g", 16, false, {}},
    {"char", "c", 1, false, {}},
    {"pointer", "P", 8, false, {}},
    {"pad_byte", "x", 1, false, {}},
    {"empty", "", 8, false, {}},
    {"two_orders", "<>d", 8, false, {}},
};

// gtest takes each case's name as its test name, so names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(NumberArray, ParseFormat, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Copies the host representation of each value; with swap, each element's bytes are reversed,
// which gives the opposite byte order.
template <class T>
std::vector<std::byte> bytes_of(const std::vector<T>& values, bool swap = false) {
    std::vector<std::byte> out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.data(), out.size());
    if (swap)
        for (std::size_t i = 0; i < out.size(); i += sizeof(T)) std::reverse(out.begin() + i, out.begin() + i + sizeof(T));
    return out;
}

// Converts the whole array, index 0 through size, into a new vector of doubles.
std::vector<double> convert_all(const NumberArray& a) {
    std::vector<double> out(a.size);
    a.convert(0, a.size, out.data());
    return out;
}

// Comparing bit patterns tells NaN payloads and the sign of zero apart, which == cannot do.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// A packed array: the count is bytes divided by element size and the stride equals the element
// size; swapped must match the swap given to bytes_of.
NumberArray array_over(const std::vector<std::byte>& b, NumberKind kind, std::uint8_t size, bool swapped = false) {
    return {b.data(), b.size() / size, size, {kind, size, swapped, true}};
}

// Both byte orders must give the same doubles. The NaN payload of 1 in the half's 10-bit fraction
// lands 42 bits higher in the double's 52-bit fraction, giving 0x7FF0040000000000 with the quiet
// bit still clear.
TEST(NumberArray, HalvesWidenExactlyAndKeepNanPayloads) {
    const std::vector<std::uint16_t> h{0x3C00, 0x0001, 0x83FF, 0x7BFF, 0xFC00, 0x8000, 0x7C01, 0xFE00};
    for (bool swap : {false, true}) {
        const auto b = bytes_of(h, swap);
        const auto v = convert_all(array_over(b, NumberKind::Float, 2, swap));
        EXPECT_EQ(v[0], 1.0);
        EXPECT_EQ(v[1], std::ldexp(1.0, -24));  // smallest subnormal
        EXPECT_EQ(v[2], -1023 * std::ldexp(1.0, -24));
        EXPECT_EQ(v[3], 65504.0);
        EXPECT_EQ(v[4], -std::numeric_limits<double>::infinity());
        EXPECT_EQ(bits(v[5]), bits(-0.0));
        EXPECT_EQ(bits(v[6]), 0x7FF0040000000000u);  // a signalling NaN stays signalling, payload kept
        EXPECT_EQ(bits(v[7]), 0xFFF8000000000000u);
    }
}

// A signalling single NaN is made quiet: its payload of 1 moves up 29 bits (52 minus 23), giving
// 0x20000000, and the quiet bit 0x0008000000000000 is set.
TEST(NumberArray, SinglesWidenAsTheProcessorDoes) {
    const std::vector<std::uint32_t> f{0x3F800000, 0x00000001, 0x80000000, 0x7F800001, 0xFFC00ABC};
    const auto v = convert_all(array_over(bytes_of(f), NumberKind::Float, 4));
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], std::ldexp(1.0, -149));
    EXPECT_EQ(bits(v[2]), bits(-0.0));
    EXPECT_EQ(bits(v[3]), 0x7FF8000020000000u);  // quietened, payload shifted into the high bits
    EXPECT_EQ(bits(v[4]), 0xFFF8015780000000u);
}

TEST(NumberArray, DoublesKeepTheirBitsInEitherOrder) {
    const std::vector<std::uint64_t> d{0x7FF0000000000001, 0x8000000000000000, 0x0000000000000001, 0x3FF0000000000000};
    for (bool swap : {false, true}) {
        const auto b = bytes_of(d, swap);
        const auto v = convert_all(array_over(b, NumberKind::Float, 8, swap));
        for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(bits(v[i]), d[i]) << i << (swap ? " swapped" : "");
    }
}

// Above 2^53 doubles are 2 apart, so 2^53+1 ties down to 2^53 and 2^53+3 ties up to 2^53+4. Near
// 2^63 the spacing is 2048: +1024 ties to 2^63, +3072 ties to +4096, and +2047 and +2049 both go
// to +2048; ~0 rounds up to 2^64.
TEST(NumberArray, LargeIntegersRoundToNearestTiesToEven) {
    const std::vector<std::int64_t> s{(1LL << 53) + 1, (1LL << 53) + 3, std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(), -((1LL << 53) + 1)};
    const auto vs = convert_all(array_over(bytes_of(s), NumberKind::Signed, 8));
    EXPECT_EQ(vs[0], 9007199254740992.0);
    EXPECT_EQ(vs[1], 9007199254740996.0);
    EXPECT_EQ(vs[2], 9223372036854775808.0);
    EXPECT_EQ(vs[3], -9223372036854775808.0);
    EXPECT_EQ(vs[4], -9007199254740992.0);

    const std::uint64_t two63 = 1ULL << 63;
    const std::vector<std::uint64_t> u{~0ULL, two63 + 1024, two63 + 3 * 1024, two63 + 2047, two63 + 2048 + 1};
    for (bool swap : {false, true}) {
        const auto b = bytes_of(u, swap);
        const auto vu = convert_all(array_over(b, NumberKind::Unsigned, 8, swap));
        EXPECT_EQ(vu[0], 18446744073709551616.0);
        EXPECT_EQ(vu[1], 9223372036854775808.0);  // halfway: to the even neighbour below
        EXPECT_EQ(vu[2], 9223372036854779904.0);  // halfway: to the even neighbour above
        EXPECT_EQ(vu[3], 9223372036854777856.0);  // above halfway
        EXPECT_EQ(vu[4], 9223372036854777856.0);
    }
}

// Signed 16-bit values are read through swapped bytes, and any nonzero byte read as Bool converts
// to 1.0.
TEST(NumberArray, SmallIntegersAndBooleans) {
    const std::vector<std::int16_t> s{-32768, -1, 0, 32767};
    EXPECT_EQ(convert_all(array_over(bytes_of(s, true), NumberKind::Signed, 2, true)),
              (std::vector<double>{-32768.0, -1.0, 0.0, 32767.0}));
    const std::vector<std::uint32_t> u{0, 4294967295u, 7};
    EXPECT_EQ(convert_all(array_over(bytes_of(u), NumberKind::Unsigned, 4)),
              (std::vector<double>{0.0, 4294967295.0, 7.0}));
    const std::vector<std::uint8_t> b{0, 1, 2, 255};
    EXPECT_EQ(convert_all(array_over(bytes_of(b), NumberKind::Bool, 1)), (std::vector<double>{0.0, 1.0, 1.0, 1.0}));
}

// The fields are base pointer, count, stride in bytes and format; strides may be negative or zero.
TEST(NumberArray, StridesStepBackwardsRepeatAndSkip) {
    const std::vector<std::int32_t> v{10, 20, 30, 40, 50, 60};
    const auto b = bytes_of(v);
    const NumberFormat i32{NumberKind::Signed, 4, false, true};
    // The base points at element 5 (60), and a stride of -8 steps back two elements each time.
    const NumberArray backwards{b.data() + 20, 3, -8, i32};
    EXPECT_EQ(convert_all(backwards), (std::vector<double>{60.0, 40.0, 20.0}));
    const NumberArray repeated{b.data() + 4, 4, 0, i32};
    EXPECT_EQ(convert_all(repeated), (std::vector<double>{20.0, 20.0, 20.0, 20.0}));
    // Elements that are not aligned to their size.
    std::vector<std::byte> odd(1 + 5 * 3);
    for (std::size_t i = 0; i < 3; ++i) std::memcpy(odd.data() + 1 + 5 * i, &v[i], 4);
    EXPECT_EQ(convert_all(NumberArray{odd.data() + 1, 3, 5, i32}), (std::vector<double>{10.0, 20.0, 30.0}));
    // A part of an array.
    std::vector<double> part(2);
    // Converts 2 elements starting at index 3.
    NumberArray{b.data(), 6, 4, i32}.convert(3, 2, part.data());
    EXPECT_EQ(part, (std::vector<double>{40.0, 50.0}));
}

// Aligned host doubles are returned as a span into the caller's data; once shifted by one byte,
// the same values are copied into scratch, which must hold the count requested. 2990 + 8 stays
// within the 3000 values.
TEST(NumberArray, HostDoublesAreReadInPlaceOthersIntoScratch) {
    std::vector<double> values(3000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5 * static_cast<double>(i);
    double scratch[8];
    const NumberArray direct = NumberArray::of(values);
    EXPECT_TRUE(direct.in_place());
    EXPECT_EQ(direct.read(2990, 8, scratch).data(), values.data() + 2990);

    std::vector<std::byte> shifted(1 + values.size() * 8);
    std::memcpy(shifted.data() + 1, values.data(), values.size() * 8);
    // A default NumberFormat is relied on here to read host doubles.
    const NumberArray misaligned{shifted.data() + 1, values.size(), 8, {}};
    EXPECT_FALSE(misaligned.in_place());
    const auto r = misaligned.read(2990, 8, scratch);
    EXPECT_EQ(r.data(), scratch);
    EXPECT_EQ(std::vector<double>(r.begin(), r.end()),
              std::vector<double>(values.begin() + 2990, values.begin() + 2998));
}

// Five values past two multiples of kNumberBlock leave a short final block, and every value must
// still arrive exactly once and in order.
TEST(NumberArray, BlocksCoverEveryValueOnceInOrder) {
    std::vector<float> f(2 * quenlark::kNumberBlock + 5);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<float>(i);
    const auto b = bytes_of(f);
    std::vector<double> seen;
    quenlark::for_each_block(array_over(b, NumberKind::Float, 4),
                             [&](std::span<const double> block) { seen.insert(seen.end(), block.begin(), block.end()); });
    ASSERT_EQ(seen.size(), f.size());
    for (std::size_t i = 0; i < f.size(); ++i) EXPECT_EQ(seen[i], static_cast<double>(i));
}

// The same bytes that hold a NaN as half floats report none when read as unsigned, and infinity is
// not a NaN.
TEST(NumberArray, NanSearchLooksAtFloatsOnly) {
    const std::vector<std::uint16_t> h{0x3C00, 0x7E00};
    EXPECT_TRUE(array_over(bytes_of(h), NumberKind::Float, 2).has_nan());
    EXPECT_FALSE(array_over(bytes_of(h), NumberKind::Unsigned, 2).has_nan());
    EXPECT_FALSE(NumberArray::of(std::vector<double>{1.0, INFINITY}).has_nan());
}

}  // namespace

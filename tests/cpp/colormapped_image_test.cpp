/*
 * Checks colormapped_image, which maps a span of doubles through a norm, a vmin/vmax range and a
 * 256-entry RGBA table into pixels plus a float field of positions, and place_image's rectangle.
 * Each table entry's red byte equals its index, so pixels read back as the entry chosen for them.
 * Orientation is checked on a 2 x 2 table, every cell is compared bit for bit with
 * quenlark_test::RuleMapping over edge values, and short values, short tables and impossible sizes
 * must raise the expected errors.
 */
#include "data/colormapped_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "common/errors.h"
#include "data/scene_builder.h"
#include "color_rule.h"
#include "param_names.h"

using namespace quenlark::data;
using quenlark_core::Bytes;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Entry i is (i, 255 - i, 0, 200): the red byte names the entry.
Bytes index_lut() {
    // 256 entries of 4 bytes. Alpha 200 on every entry sets opaque pixels apart from the zero
    // alpha of pixels without colour.
    Bytes lut(1024);
    for (int i = 0; i < 256; ++i) {
        lut[4 * i] = std::uint8_t(i);
        lut[4 * i + 1] = std::uint8_t(255 - i);
        lut[4 * i + 3] = 200;
    }
    return lut;
}

Colormapping mapping(double vmin, double vmax, const char* norm = "linear") {
    return Colormapping{vmin, vmax, index_lut(), norm};
}

// The red byte per pixel, -1 for a transparent pixel.
std::vector<int> entries(const quenlark_core::ImageData& img) {
    // Only pixels without colour have alpha 0, because every table entry has alpha 200.
    std::vector<int> out;
    for (std::size_t p = 0; p < img.data->size(); p += 4)
        out.push_back((*img.data)[p + 3] == 0 ? -1 : (*img.data)[p]);
    return out;
}

struct OrientationCase {
    bool origin_upper, flip_x;
    std::vector<int> expected;
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, ResolvedIntoPixels) {
    // With range 0 to 3 each value v picks round(v / 3 * 255): 0, 85, 170, 255. origin_lower swaps
    // the two rows, giving 170, 255, 0, 85, and flip_x reverses each row.
    const double values[] = {0, 1, 2, 3};  // data rows [0 1] and [2 3]
    const auto& c = GetParam();
    const auto img = colormapped_image(values, FieldLayout{2, 2, c.origin_upper, c.flip_x}, mapping(0, 3));
    EXPECT_EQ(entries(img), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Orientation,
                         ::testing::Values(OrientationCase{true, false, {0, 85, 170, 255}},
                                           OrientationCase{false, false, {170, 255, 0, 85}},
                                           OrientationCase{true, true, {85, 0, 255, 170}},
                                           OrientationCase{false, true, {255, 170, 85, 0}}),
                         [](const auto& info) {
                             // Test names are built from the two flags.
                             return std::string(info.param.origin_upper ? "origin_upper" : "origin_lower") +
                                    (info.param.flip_x ? "_flip_x" : "");
                         });

}  // namespace

namespace {

struct CellCase {
    std::uint32_t width, height;
    bool origin_upper, flip_x;
    const char* norm;
};

class CellByCell : public ::testing::TestWithParam<CellCase> {};

// Every pixel and field cell against the rule applied to its source value, bit for bit. The larger images
// are mapped on the worker pool in row blocks; rows wider than one block of values are mapped in parts.
TEST_P(CellByCell, PixelsAndFieldFollowTheRule) {
    const CellCase& c = GetParam();
    const std::vector<double> table = quenlark_test::edge_values();
    // Three extra values check that only width * height values are read. Stepping the edge table
    // by 7 mixes neighbouring edge cases into each row.
    std::vector<double> values(std::size_t{c.width} * c.height + 3);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = table[(i * 7) % table.size()];
    // The second letter is 'o' only for "log", which needs a positive range; "linear" and "symlog"
    // take -2 to 3.
    const double vmin = c.norm[1] == 'o' ? 0.01 : -2.0, vmax = c.norm[1] == 'o' ? 100.0 : 3.0;
    const Bytes lut = index_lut();
    const auto img = colormapped_image(values, FieldLayout{c.width, c.height, c.origin_upper, c.flip_x},
                                       Colormapping{vmin, vmax, lut, c.norm});
    const quenlark_test::RuleMapping rule(c.norm, vmin, vmax);
    // Four bytes per pixel for width * height pixels, that is (values.size() - 3) * 4.
    ASSERT_EQ(img.data->size(), values.size() * 4 - 12);
    const auto& field = *img.field->values;
    for (std::size_t r = 0; r < c.height; ++r) {
        for (std::size_t col = 0; col < c.width; ++col) {
            // Output row r reads source row height - 1 - r when the origin is lower, and flip_x
            // mirrors the column.
            const std::size_t src_row = c.origin_upper ? r : c.height - 1 - r;
            const std::size_t src_col = c.flip_x ? c.width - 1 - col : col;
            const quenlark_test::RulePlacement want = rule.place(values[src_row * c.width + src_col]);
            const std::size_t p = r * c.width + col;
            std::uint8_t pixel[4] = {0, 0, 0, 0};
            // A pixel without colour must be all four zero bytes, not just zero alpha.
            if (want.entry != 256) std::memcpy(pixel, &lut[4 * std::size_t{want.entry}], 4);
            ASSERT_EQ(std::memcmp(pixel, img.data->data() + 4 * p, 4), 0) << r << " " << col;
            // Field values are compared as bits, so NaN matches NaN and -0 differs from +0.
            ASSERT_EQ(quenlark_test::bits_of(field[p]), quenlark_test::bits_of(want.t)) << r << " " << col;
        }
    }
}

// 7 x 5 stays small, 320 x 240 is large enough for the worker pool, and 1203-wide rows exceed one
// block of values.
INSTANTIATE_TEST_SUITE_P(
    Table, CellByCell,
    ::testing::Values(CellCase{7, 5, true, false, "linear"}, CellCase{7, 5, false, true, "log"},
                      CellCase{320, 240, true, false, "linear"}, CellCase{320, 240, false, false, "linear"},
                      CellCase{320, 240, true, true, "linear"}, CellCase{320, 240, false, true, "log"},
                      CellCase{1203, 61, true, true, "linear"}, CellCase{1203, 61, false, false, "symlog"}),
    [](const auto& info) {
        const CellCase& c = info.param;
        return std::to_string(c.width) + "x" + std::to_string(c.height) +
               (c.origin_upper ? "_origin_upper" : "_origin_lower") + (c.flip_x ? "_flip_x_" : "_") + c.norm;
    });

}  // namespace

TEST(ColormappedImage, FieldBesideThePixels) {
    // With range 0 to 1: -1 clips to entry 0, 0.5 * 255 = 127.5 rounds to 128, NaN has no colour,
    // and 9 clips to 255.
    const double values[] = {-1, 0.5, kNaN, 9};
    const auto img = colormapped_image(values, FieldLayout{4, 1, true, false}, mapping(0, 1));
    EXPECT_EQ(entries(img), (std::vector<int>{0, 128, -1, 255}));
    // Opaque pixels take alpha from the table entry.
    EXPECT_EQ((*img.data)[3], 200);
    EXPECT_EQ(Bytes(img.data->begin() + 8, img.data->begin() + 12), (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(img.field);
    const auto& f = *img.field->values;
    ASSERT_EQ(f.size(), 4u);
    // The field holds the clipped position, not the raw value: -1 becomes 0 and 9 becomes 1.
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_TRUE(std::isnan(f[2]));
    EXPECT_EQ(f[3], 1.0f);
    // The field keeps the colour table beside its positions.
    EXPECT_EQ(*img.field->lut, index_lut());
}

TEST(ColormappedImage, LogNormMakesNonPositiveTransparent) {
    // In a log norm over 1 to 1000, 10 lies one third of the way, giving 255 / 3 = 85. 0 and -2
    // have no finite log, so they get no colour.
    const double values[] = {0, -2, 10, 1000};
    const auto img = colormapped_image(values, FieldLayout{2, 2, true, false}, mapping(1, 1000, "log"));
    EXPECT_EQ(entries(img), (std::vector<int>{-1, -1, 85, 255}));
}

TEST(ColormappedImage, ExtraValuesIgnoredAndEmptyImageAllowed) {
    const double values[] = {0, 1, 2, 3, 4, 5};
    // A 2 x 1 layout reads only the first two values.
    EXPECT_EQ(entries(colormapped_image(values, FieldLayout{2, 1, true, false}, mapping(0, 1))),
              (std::vector<int>{0, 255}));
    // A zero width gives no pixel data but keeps the height.
    const auto empty = colormapped_image(std::span<const double>{}, FieldLayout{0, 5, true, false}, mapping(0, 1));
    EXPECT_TRUE(empty.data->empty());
    EXPECT_EQ(empty.height, 5u);
}

namespace {

// Returns the text of an InternalError thrown by call, or "no error"; any other exception passes
// through.
std::string internal_error_of(auto&& call) {
    try {
        call();
    } catch (const quenlark::InternalError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(ColormappedImage, ShortInputsReportTheFirstReadPastTheEnd) {
    const double values[] = {0, 1, 2};
    // A 2 x 2 layout needs 4 values; with upper origin the first read past the 3 given is index 3.
    EXPECT_EQ(internal_error_of([&] { colormapped_image(values, FieldLayout{2, 2, true, false}, mapping(0, 3)); }),
              "index out of bounds: the len is 3 but the index is 3");
    EXPECT_EQ(internal_error_of([&] {
                  // With lower origin the bottom source row, indices 2 and 3, is read first, so
                  // index 2 is the first read past the end.
                  colormapped_image(std::span(values, 2), FieldLayout{2, 2, false, false}, mapping(0, 3));
              }),
              "index out of bounds: the len is 2 but the index is 2");
    // 8 bytes hold two entries. With range 0 to 255, value 2 picks entry 2, whose first byte is at
    // offset 8.
    Colormapping short_lut{0, 255, Bytes(8, 1), "linear"};  // values 0, 1, 2 select entries 0, 1, 2
    EXPECT_EQ(internal_error_of([&] { colormapped_image(values, FieldLayout{3, 1, true, false}, short_lut); }),
              "index out of bounds: the len is 8 but the index is 8");
    // A field without finite values never reads the table.
    const double nans[] = {kNaN, kNaN};
    EXPECT_EQ(internal_error_of([&] {
                  colormapped_image(nans, FieldLayout{2, 1, true, false}, Colormapping{0, 1, Bytes{}, "linear"});
              }),
              "no error");
}

// 0xFFFFFFFF squared pixels at four bytes each cannot be allocated, and that is reported before
// any value is read.
TEST(ColormappedImage, ImpossibleSizeRaisesMemoryError) {
    EXPECT_THROW(colormapped_image(std::span<const double>{}, FieldLayout{0xFFFFFFFFu, 0xFFFFFFFFu, true, false},
                                   mapping(0, 1)),
                 quenlark::MemoryError);
}

TEST(PlaceImage, RectangleIsNormalised) {
    // Extent -4 from 10 normalises to the span 6 to 10, and the NaN extent leaves y0 and y1 both
    // at 20.
    const auto node = place_image(quenlark_core::ImageData{}, 10, 20, -4, kNaN);
    EXPECT_EQ(node.x0, 6);
    EXPECT_EQ(node.x1, 10);
    EXPECT_EQ(node.y0, 20);
    EXPECT_EQ(node.y1, 20);
}

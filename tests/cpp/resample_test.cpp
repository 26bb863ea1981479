/*
 * Checks the box-filter tap tables and ImageData::resampled_to. Taps come from
 * AxisTaps::box_filter and are checked against worked tables and against overlap fractions
 * computed in the test. For images with a value field, resampling averages the values, skips NaN
 * cells, halves alpha for part-missing cells and looks colours up in a 1024-byte table. Plain
 * pixels are averaged premultiplied. Further cases cover the fallbacks for a wrong-sized table, a
 * short buffer or a zero size, overflowing targets that must throw MemoryError, and with_field
 * sharing the pixel buffer.
 */
#include "core/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/errors.h"
#include "param_names.h"

using namespace quenlark_core;

namespace {

// offsets holds dst + 1 entries, and destination j uses taps[offsets[j]] up to but not including
// taps[offsets[j + 1]].
struct BoxCase {
    std::uint32_t src, dst;
    std::vector<std::uint32_t> offsets;
    std::vector<Tap> taps;
};

class BoxFilter : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxFilter, OffsetsAndTaps) {
    const BoxCase& c = GetParam();
    const AxisTaps t = AxisTaps::box_filter(c.src, c.dst);
    EXPECT_EQ(t.offsets, c.offsets);
    ASSERT_EQ(t.taps.size(), c.taps.size());
    for (std::size_t i = 0; i < c.taps.size(); ++i) {
        EXPECT_EQ(t.taps[i].index, c.taps[i].index) << i;
        EXPECT_NEAR(t.taps[i].weight, c.taps[i].weight, 1e-7) << i;
    }
}

// Worked cases: 4 to 2 gives each output two cells at 0.5; 2 to 4 feeds each cell to two outputs
// at 1; 3 to 2 has scale 1.5, so output 0 takes cell 0 whole (1 / 1.5 = 2/3) and half of cell 1
// (0.5 / 1.5 = 1/3); an empty source gives no taps and all-zero offsets.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, BoxFilter,
    ::testing::Values(BoxCase{4, 2, {0, 2, 4}, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.5f}}},
                      BoxCase{2, 4, {0, 1, 2, 3, 4}, {{0, 1.0f}, {0, 1.0f}, {1, 1.0f}, {1, 1.0f}}},
                      BoxCase{3, 2, {0, 2, 4}, {{0, 2.0f / 3}, {1, 1.0f / 3}, {1, 1.0f / 3}, {2, 2.0f / 3}}},
                      BoxCase{5, 5, {0, 1, 2, 3, 4, 5}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
                      BoxCase{0, 2, {0, 0, 0}, {}}),
    [](const auto& info) {
        return "from_" + std::to_string(info.param.src) + "_to_" + std::to_string(info.param.dst);
    });

// Every destination sample averages exactly the source cells its interval covers.
TEST(BoxFilter, WeightsAreTheCoveredFractions) {
    for (std::uint32_t src : {1u, 7u, 10u, 33u}) {
        for (std::uint32_t dst : {1u, 3u, 10u, 64u}) {
            const AxisTaps t = AxisTaps::box_filter(src, dst);
            ASSERT_EQ(t.offsets.size(), dst + 1u);
            // Output j covers source interval [scale * j, scale * (j + 1)), and each tap's weight
            // must be its cell's overlap with that interval divided by scale; for 7 to 3, j 1
            // covers [2.33, 4.67), so cell 2 weighs 0.67 / 2.33, about 0.286.
            const double scale = double(src) / dst;
            for (std::uint32_t j = 0; j < dst; ++j) {
                double sum = 0;
                for (auto k = t.offsets[j]; k < t.offsets[j + 1]; ++k) {
                    const Tap tap = t.taps[k];
                    const double lo = std::max(scale * j, double(tap.index));
                    const double hi = std::min(scale * (j + 1), double(tap.index) + 1);
                    EXPECT_NEAR(tap.weight, (hi - lo) / scale, 1e-6) << src << "->" << dst << " j " << j;
                    sum += tap.weight;
                }
                EXPECT_NEAR(sum, 1.0, 1e-6);
            }
        }
    }
}

// Entry i is (i, 255 - i, 7, 255), so the red byte of a looked-up colour equals its entry index.
Bytes ramp_lut() {
    Bytes lut(1024);
    for (int i = 0; i < 256; ++i) {
        lut[4 * i] = std::uint8_t(i);
        lut[4 * i + 1] = std::uint8_t(255 - i);
        lut[4 * i + 2] = 7;
        lut[4 * i + 3] = 255;
    }
    return lut;
}

// Wraps the bytes in a shared buffer and attaches no field.
ImageData image(std::uint32_t w, std::uint32_t h, const Bytes& px) {
    return ImageData{std::make_shared<const ByteBuffer>(px.begin(), px.end()), w, h, std::nullopt};
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(ResampleField, NoDataHalvesTheAlphaAndKeepsTheMean) {
    // The pixel bytes (all 9) play no part in the output: its colour comes from the table entry of
    // the mean value 0, with alpha halved to 128 because one of two cells is NaN.
    const ImageData src = image(2, 1, Bytes(8, 9)).with_field({0.0f, kNaN}, ramp_lut());
    const ImageData out = src.resampled_to(1, 1);
    ASSERT_EQ(out.width, 1u);
    ASSERT_EQ(out.height, 1u);
    EXPECT_EQ(*out.data, (ByteBuffer{0, 255, 7, 128}));
    ASSERT_TRUE(out.field);
    ASSERT_EQ(out.field->values->size(), 1u);
    EXPECT_EQ((*out.field->values)[0], 0.0f);
    EXPECT_EQ(*out.field->lut, ramp_lut());
    // The output table has equal contents but must be a separate buffer from the source's.
    EXPECT_NE(out.field->lut.get(), src.field->lut.get());
}

TEST(ResampleField, AveragesValuesNotColours) {
    // 0.2 and 0.6 average to 0.4: entry round(0.4 * 255) = 102, whatever the colours of 0.2 and 0.6.
    const ImageData src = image(2, 2, Bytes(16, 0)).with_field({0.2f, 0.6f, 0.2f, 0.6f}, ramp_lut());
    const ImageData out = src.resampled_to(1, 1);
    EXPECT_EQ(*out.data, (ByteBuffer{102, 153, 7, 255}));
    EXPECT_NEAR((*out.field->values)[0], 0.4f, 1e-6);
}

TEST(ResampleField, AllMissingCellsAreTransparentAndNaN) {
    // Shrinking width 2 to 1 merges each row: row 0 is all NaN and becomes transparent zero with a
    // NaN value, and row 1 averages to 1.0, entry 255 = (255, 0, 7, 255).
    const ImageData src = image(2, 2, Bytes(16, 0)).with_field({kNaN, kNaN, 1.0f, 1.0f}, ramp_lut());
    const ImageData half = src.resampled_to(1, 2);
    EXPECT_EQ(*half.data, (ByteBuffer{0, 0, 0, 0, 255, 0, 7, 255}));
    EXPECT_TRUE(std::isnan((*half.field->values)[0]));
    EXPECT_EQ((*half.field->values)[1], 1.0f);
}

TEST(ResampleField, WrongSizedTableFallsBackToPixels) {
    // 1020 bytes is four short of 256 entries, so the field is dropped and the single pixel is
    // simply copied into all four outputs.
    Bytes short_lut(1020, 255);
    const ImageData src = image(1, 1, Bytes{10, 20, 30, 255}).with_field({0.5f}, short_lut);
    const ImageData out = src.resampled_to(2, 2);
    EXPECT_FALSE(out.field);
    EXPECT_EQ(*out.data, (ByteBuffer{10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}));
}

TEST(ResamplePixels, FullyTransparentStaysTransparent) {
    const ImageData out = image(3, 3, Bytes(36, 0)).resampled_to(2, 2);
    EXPECT_EQ(*out.data, ByteBuffer(16, 0));
}

TEST(ResamplePixels, AveragesPremultipliedColour) {
    // Two opaque red pixels and two transparent ones: half coverage, and the colour stays pure red
    // (a straight average would darken it to 128).
    Bytes px = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255};
    const ImageData out = image(2, 2, px).resampled_to(1, 1);
    EXPECT_EQ(*out.data, (ByteBuffer{255, 0, 0, 128}));
}

TEST(ResamplePixels, BothPassOrdersAverageTheSame) {
    // A wide target runs the vertical pass first, a tall one the horizontal pass; both are box means.
    Bytes px(4 * 4 * 4);
    // Colour bytes are i * 3 (at most 189 for 64 bytes, so no wrap) and every alpha is 255.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : std::uint8_t(i * 3);
    const ImageData src = image(4, 4, px);
    const ImageData wide = src.resampled_to(4, 2);
    const ImageData tall = src.resampled_to(2, 4);
    auto mean = [&](std::size_t x0, std::size_t y0, std::size_t nx, std::size_t ny, std::size_t c) {
        double s = 0;
        for (std::size_t y = y0; y < y0 + ny; ++y)
            for (std::size_t x = x0; x < x0 + nx; ++x) s += px[(y * 4 + x) * 4 + c];
        return s / double(nx * ny);
    };
    for (std::size_t c = 0; c < 4; ++c) {
        // Output (2, 1) of the 4 x 2 image averages source column 2, rows 2 and 3; output (1, 2)
        // of the 2 x 4 image averages columns 2 and 3 of row 2; the 0.5 allows for rounding to a
        // byte.
        EXPECT_NEAR((*wide.data)[(1 * 4 + 2) * 4 + c], mean(2, 2, 1, 2, c), 0.5 + 1e-3);
        EXPECT_NEAR((*tall.data)[(2 * 2 + 1) * 4 + c], mean(2, 2, 2, 1, c), 0.5 + 1e-3);
    }
}

TEST(ResampleCopy, SizeZeroOrShortBufferKeepsTheBytes) {
    // Three bytes cannot hold a 2 x 2 image, so the bytes are kept unchanged under the new size
    // and the field is dropped.
    const ImageData short_buf = image(2, 2, Bytes{1, 2, 3}).with_field({0, 0, 0}, Bytes(1024));
    const ImageData a = short_buf.resampled_to(5, 5);
    EXPECT_EQ(a.width, 5u);
    EXPECT_EQ(a.height, 5u);
    EXPECT_EQ(*a.data, (ByteBuffer{1, 2, 3}));
    EXPECT_FALSE(a.field);
    const ImageData b = image(2, 2, Bytes(16, 1)).resampled_to(0, 3);
    EXPECT_EQ(*b.data, ByteBuffer(16, 1));
    EXPECT_EQ(b.height, 3u);
    // Even a default ImageData comes back with a non-null, empty buffer.
    const ImageData none = ImageData{}.resampled_to(1, 1);
    ASSERT_TRUE(none.data);
    EXPECT_TRUE(none.data->empty());
}

TEST(ResampleSizes, UnrepresentableTargetsRaiseInsteadOfAborting) {
    const ImageData px = image(1, 1, Bytes{1, 2, 3, 4});
    // 0xFFFFFFFF squared times four bytes per pixel does not fit the buffer size, and this must
    // surface as a MemoryError for both pixel and field images.
    EXPECT_THROW(px.resampled_to(0xFFFFFFFFu, 0xFFFFFFFFu), quenlark::MemoryError);
    const ImageData field = px.with_field({0.5f}, Bytes(1024));
    EXPECT_THROW(field.resampled_to(0xFFFFFFFFu, 0xFFFFFFFFu), quenlark::MemoryError);
    // 2^40 times 2^40 already exceeds 64 bits, so the count check throws before any allocation.
    EXPECT_THROW(checked_buffer_count(1ull << 40, 1ull << 40, 1, 1), quenlark::MemoryError);
    EXPECT_EQ(checked_buffer_count(3, 5, 4, 4), 60u);
}

// A second with_field must share the source's pixel buffer and leave the source's own field values
// and table untouched.
TEST(ImageDataField, WithFieldReplacesTheFieldAndSharesPixels) {
    const ImageData src = image(1, 1, Bytes{1, 2, 3, 4}).with_field({0.1f}, Bytes(1024, 1));
    const ImageData again = src.with_field({0.9f}, Bytes(1024, 2));
    EXPECT_EQ(again.data.get(), src.data.get());
    EXPECT_EQ((*again.field->values)[0], 0.9f);
    EXPECT_EQ((*again.field->lut)[0], 2);
    EXPECT_EQ((*src.field->values)[0], 0.1f);
}

/*
 * Checks when an embedded image is resampled and to what pixel size: embedded_raster_size takes
 * the image's rectangle in points, the group transform, a target dpi and the image's own pixel
 * size, and returns either a new PixelSize or nullopt for "keep as is". The table cases cover bad
 * dpi values (treated as 200), the 16 Mpx budget, transform scale versus rotation, and degenerate
 * sizes.
 */
#include "core/embedded_raster_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include "param_names.h"

using quenlark_core::Affine;
using quenlark_core::embedded_raster_size;
using quenlark_core::kIdentity;
using quenlark_core::PixelSize;

namespace {

// Extents are in points and nw, nh are the image's own pixels; an empty expected means the image
// is kept.
struct SizeCase {
    const char* name;
    double w_pt, h_pt;
    Affine transform;
    double dpi;
    std::uint32_t nw, nh;
    std::optional<PixelSize> expected;
};

// kScale2 doubles each axis, so 100 pt at 72 dpi becomes 200 px; kRotate90 swaps the axes with
// unit lengths and a shift, and leaves the size unchanged.
const Affine kScale2{2, 0, 0, 2, 0, 0};
const Affine kRotate90{0, 1, -1, 0, 5, 7};

class EmbeddedRasterSize : public ::testing::TestWithParam<SizeCase> {};

// The rectangle starts at (10, 20), so only its extents, not its origin, can affect the result.
TEST_P(EmbeddedRasterSize, Decision) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(embedded_raster_size(10, 20, 10 + c.w_pt, 20 + c.h_pt, c.transform, c.dpi, c.nw, c.nh), c.expected)
        << c.name;
}

// For example, 100 pt at 200 dpi is 100 / 72 * 200 ≈ 277.8, giving 278; 3000 pt at 300 dpi would
// be 12500 px a side, so it is capped at 4000 × 4000; 5000 × 4000 own pixels at 72 dpi are scaled
// by about 0.894 to 4472 × 3578, keeping 5:4.
INSTANTIATE_TEST_SUITE_P(
    Table, EmbeddedRasterSize,
    ::testing::Values(
        SizeCase{"enlarged to dpi 200", 100, 100, kIdentity, 200, 50, 50, PixelSize{278, 278}},
        SizeCase{"enlarged to dpi 72", 100, 100, kIdentity, 72, 50, 50, PixelSize{100, 100}},
        SizeCase{"reduced", 100, 100, kIdentity, 200, 1000, 1000, PixelSize{278, 278}},
        SizeCase{"fine enough: kept", 100, 100, kIdentity, 200, 150, 150, std::nullopt},
        SizeCase{"dpi 0 is 200", 100, 100, kIdentity, 0, 50, 50, PixelSize{278, 278}},
        SizeCase{"negative dpi is 200", 100, 100, kIdentity, -3, 50, 50, PixelSize{278, 278}},
        SizeCase{"NaN dpi is 200", 100, 100, kIdentity, NAN, 50, 50, PixelSize{278, 278}},
        SizeCase{"infinite dpi is 200", 100, 100, kIdentity, INFINITY, 50, 50, PixelSize{278, 278}},
        SizeCase{"colour bar keeps its one column", 400, 300, kIdentity, 200, 1, 256, PixelSize{1, 833}},
        SizeCase{"capped at 16 Mpx", 3000, 3000, kIdentity, 300, 100, 100, PixelSize{4000, 4000}},
        SizeCase{"own size over the cap is reduced", 5000, 4000, kIdentity, 72, 5000, 4000, PixelSize{4472, 3578}},
        SizeCase{"group scale counts", 100, 100, kScale2, 72, 50, 50, PixelSize{200, 200}},
        SizeCase{"rotation does not", 100, 100, kRotate90, 72, 50, 50, PixelSize{100, 100}},
        SizeCase{"no columns: kept", 100, 100, kIdentity, 200, 0, 10, std::nullopt},
        SizeCase{"NaN size: kept", NAN, NAN, kIdentity, 200, 10, 10, std::nullopt},
        SizeCase{"thin strip stays within the budget", 1e9, 0.001, kIdentity, 72, 2, 2, PixelSize{16'000'000, 1}},
        SizeCase{"very long strip too", 1e12, 1e-6, kIdentity, 72, 2, 2, PixelSize{16'000'000, 1}},
        SizeCase{"tall strip too", 0.001, 1e9, kIdentity, 72, 2, 2, PixelSize{1, 16'000'000}}),
    [](const auto& info) { return quenlark_test::name_from_words(info.param.name); });

TEST(EmbeddedRasterSizeBounds, NegativeExtentAndNanBound) {
    // The rectangle is measured as max - min per axis; a NaN bound takes the other bound's value.
    EXPECT_EQ(embedded_raster_size(110, 120, 10, 20, kIdentity, 200, 50, 50), (PixelSize{278, 278}));
    // x0 NaN: zero width, so no target can be formed and the image is kept.
    EXPECT_EQ(embedded_raster_size(NAN, 0, 10, 100, kIdentity, 72, 50, 50), std::nullopt);
    // Likewise a NaN y0 takes y1, giving zero height, so the image is kept.
    EXPECT_EQ(embedded_raster_size(0, NAN, 100, 10, kIdentity, 72, 50, 50), std::nullopt);
}

}  // namespace

// Frame indexing for GIF: exact palettes, the NeuQuant palette and its nearest-colour search.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <set>

#include "render_raster/gif_frame.h"
#include "render_raster/neuquant.h"

using namespace quenlark::raster;

namespace {

// Returns pixels * 4 bytes of random RGB from a seeded generator, with alpha always 255.
std::vector<std::uint8_t> random_opaque(std::size_t pixels, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(pixels * 4);
    for (std::size_t p = 0; p < pixels; ++p) {
        for (int k = 0; k < 3; ++k) v[p * 4 + k] = static_cast<std::uint8_t>(rng());
        v[p * 4 + 3] = 255;
    }
    return v;
}

// Sum of absolute channel differences over all four channels, alpha included, so it ranges from 0
// to 1020.
int l1(const NeuQuant::Rgba& a, const NeuQuant::Rgba& b) {
    int d = 0;
    for (int k = 0; k < 4; ++k) d += std::abs(a[k] - b[k]);
    return d;
}

// Copies the p-th RGBA pixel out of a packed byte vector.
NeuQuant::Rgba pixel(const std::vector<std::uint8_t>& rgba, std::size_t p) {
    return {rgba[p * 4], rgba[p * 4 + 1], rgba[p * 4 + 2], rgba[p * 4 + 3]};
}

}  // namespace

// The test brute-forces the smallest L1 distance to any palette entry and compares only that
// distance, so ties between equally near entries pass. When trial is a multiple of 7, alpha is
// random, which exercises the search on non-opaque pixels.
TEST(NeuQuant, SearchFindsTheNearestPaletteColour) {
    const auto rgba = random_opaque(20000, 7);
    const NeuQuant nq(rgba, 10);
    std::mt19937 rng(3);
    for (int trial = 0; trial < 3000; ++trial) {
        const NeuQuant::Rgba px{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(trial % 7 ? 255 : rng())};
        int best = INT_MAX;
        for (const auto& c : nq.palette()) best = std::min(best, l1(c, px));
        EXPECT_EQ(l1(nq.palette()[nq.index_of(px)], px), best);
    }
}

// Frames smaller than the learning schedule has cycles, or than one sampling step, learn without fault.
TEST(NeuQuant, TinyFramesLearn) {
    // The sizes run from a single pixel through a prime, 257, up to about 1000, so the learning
    // loop sees counts below its cycle count and its sampling step.
    for (std::size_t pixels : {1u, 2u, 9u, 257u, 499u, 998u, 1000u}) {
        const auto rgba = random_opaque(pixels, static_cast<unsigned>(pixels));
        const NeuQuant nq(rgba, 10);
        // Whatever the size, each pixel must map to one of at most 256 entries.
        for (std::size_t p = 0; p < pixels; ++p) EXPECT_LT(nq.index_of(pixel(rgba, p)), 256u);
    }
}

TEST(NeuQuant, LearnsFewWellSeparatedColours) {
    // 12 colours far apart, each on many pixels, in a shuffled order.
    std::vector<NeuQuant::Rgba> colours;
    // Multiplying the index by different odd steps modulo 256 spreads the 12 colours apart in all
    // three channels.
    for (int i = 0; i < 12; ++i)
        colours.push_back({static_cast<std::uint8_t>((i * 97) % 256), static_cast<std::uint8_t>((i * 53 + 40) % 256),
                           static_cast<std::uint8_t>((i * 181 + 7) % 256), 255});
    std::mt19937 rng(11);
    std::vector<std::uint8_t> rgba;
    for (int p = 0; p < 60000; ++p) {
        const auto& c = colours[rng() % colours.size()];
        rgba.insert(rgba.end(), c.begin(), c.end());
    }
    const NeuQuant nq(rgba, 10);
    // Each source colour must be learned to within an L1 distance of 6.
    for (const auto& c : colours) EXPECT_LE(l1(nq.palette()[nq.index_of(c)], c), 6) << int(c[0]);
}

TEST(NeuQuant, GradientIsQuantisedClosely) {
    // A smooth 3-channel ramp of 65536 colours: 256 entries must keep the mean error small.
    std::vector<std::uint8_t> rgba;
    // Covers all 65536 (x, y) pairs, with blue as their mean, so the colours exceed the palette by
    // a factor of 256.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                     static_cast<std::uint8_t>((x + y) / 2), 255});
    const NeuQuant nq(rgba, 10);
    double total = 0;
    for (std::size_t p = 0; p < rgba.size() / 4; ++p) total += l1(nq.palette()[nq.index_of(pixel(rgba, p))], pixel(rgba, p));
    // The mean L1 error over all pixels must stay below 24.
    EXPECT_LT(total / (rgba.size() / 4), 24.0);
    // Opaque input must give a palette that is opaque throughout.
    for (const auto& c : nq.palette()) EXPECT_EQ(c[3], 255);
}

TEST(IndexFrame, ExactPaletteIsSortedAndIndexed) {
    // 256 distinct colours in a scrambled order, some repeated.
    std::vector<std::uint8_t> rgba;
    std::mt19937 rng(5);
    std::vector<int> order(256);
    for (int i = 0; i < 256; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    // Blue equals i, so all 256 colours are distinct. Three repeats give 768 pixels, which is 16 x
    // 48.
    for (int rep = 0; rep < 3; ++rep)
        for (int i : order)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i % 3),
                                     static_cast<std::uint8_t>(i), 255});
    const IndexedFrame f = index_frame(16, 48, rgba);
    ASSERT_EQ(f.palette.size(), 256u);
    // With no more than 256 distinct colours the palette is exact and sorted by its 3-byte RGB
    // value.
    EXPECT_TRUE(std::is_sorted(f.palette.begin(), f.palette.end()));
    // Every index must point back to the pixel's exact RGB.
    for (std::size_t p = 0; p < f.indices.size(); ++p) {
        const auto& c = f.palette[f.indices[p]];
        EXPECT_EQ(c[0], rgba[p * 4]);
        EXPECT_EQ(c[1], rgba[p * 4 + 1]);
        EXPECT_EQ(c[2], rgba[p * 4 + 2]);
    }
}

TEST(IndexFrame, OneColourMoreGoesThroughTheQuantiser) {
    std::vector<std::uint8_t> rgba;
    // The red byte wraps at 256 while green is i >> 8, so colour 256 is (0, 1, 9) and differs from
    // colour 0, giving 257 distinct colours.
    for (int i = 0; i < 257; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 9, 255});
    const IndexedFrame f = index_frame(257, 1, rgba);
    EXPECT_EQ(f.palette.size(), 256u);
    EXPECT_EQ(f.indices.size(), 257u);
    // Once the exact palette is exceeded, the palette must match, entry for entry, a NeuQuant run
    // on the same pixels with kGifSampleFactor, with alpha dropped.
    const NeuQuant nq(rgba, kGifSampleFactor);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(f.palette[i], (std::array<std::uint8_t, 3>{nq.palette()[i][0], nq.palette()[i][1], nq.palette()[i][2]}));
}

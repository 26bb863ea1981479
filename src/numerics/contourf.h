// Filled contours as a raster: the grid upsampled bilinearly, each pixel painted with its band's colour.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quenlark::numerics {

struct BandImage {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, top row first
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Upsamples the w x h grid by max(upsample, 1) (grid row 0 at the bottom of the image) and paints each pixel
// with band_lut[4b .. 4b + 3] for the band b of [edges[b], edges[b + 1]) holding its value; pixels with a
// non-finite sample or a value outside the edges (beyond a relative 1e-9 margin) stay transparent.
// An empty image when w < 2, h < 2 or fewer than two edges. Throws ValueError for a bad grid, MemoryError
// for an image over the allocation limit and InternalError when band_lut lacks a band that is needed.
BandImage contourf_image(std::span<const double> values, std::uint32_t w, std::uint32_t h,
                         std::span<const double> edges, std::span<const std::uint8_t> band_lut,
                         std::uint32_t upsample);

}  // namespace quenlark::numerics

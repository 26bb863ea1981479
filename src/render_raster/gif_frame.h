// A GIF frame as indices into a palette of its own: the exact colours when the frame has at most 256,
// else the palette NeuQuant learns.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quenlark::raster {

struct IndexedFrame {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to 256 RGB entries
    std::vector<std::uint8_t> indices;                 // one per pixel, row-major
};

inline constexpr int kGifSampleFactor = 10;

// Straight RGBA pixels (4 bytes each, width * height of them) to an indexed frame.
IndexedFrame index_frame(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgba,
                         int sample_factor = kGifSampleFactor);

}  // namespace quenlark::raster

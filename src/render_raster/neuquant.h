// NeuQuant colour quantisation (Dekker's self-organising network) over RGBA pixels: a 256-entry palette
// learned from a sample of the pixels, and the network's own nearest-colour search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quenlark::raster {

class NeuQuant {
public:
    static constexpr std::size_t kColors = 256;
    using Rgba = std::array<std::uint8_t, 4>;

    // Learns from `rgba` (4 bytes per pixel), visiting one pixel in `sample_factor` (1 = every pixel).
    NeuQuant(std::span<const std::uint8_t> rgba, int sample_factor);

    // The learned colours, in palette order.
    const std::array<Rgba, kColors>& palette() const { return palette_; }

    // Palette index of the colour the network's search finds nearest to the pixel.
    std::uint8_t index_of(const Rgba& pixel) const;

private:
    struct Entry {
        std::array<int, 4> c;  // R, G, B, A
        std::uint8_t index;
    };
    void build_search_index();

    std::array<Rgba, kColors> palette_{};
    std::array<Entry, kColors> by_green_{};   // palette sorted by green
    std::array<int, 256> green_start_{};      // where the search for a green value starts in by_green_
};

}  // namespace quenlark::raster

// Image resampling: a separable box filter shared by every renderer. Colormapped images are re-coloured
// from their averaged field, so coarse renderings of a heatmap average data values, not colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/scene.h"

namespace quenlark_core {

struct Tap {
    std::uint32_t index = 0;  // source sample
    float weight = 0.0f;
    bool operator==(const Tap&) const = default;
};

// The filter of one axis from a source length to a destination length: the taps of destination sample j
// are taps[offsets[j] .. offsets[j + 1]].
struct AxisTaps {
    std::vector<std::uint32_t> offsets;  // destination length + 1 entries, offsets[0] = 0
    std::vector<Tap> taps;

    // Each destination sample averages the source samples its interval [s*j, s*(j+1)) covers (s = src/dst),
    // weighted by the covered length; upsampling copies. A source length of 0 gives samples without taps.
    static AxisTaps box_filter(std::uint32_t src, std::uint32_t dst);
};

// Element count a * b * c of a buffer about to be allocated, or quenlark::MemoryError when it cannot be
// held in memory (overflows 64 bits or exceeds what a vector of `elem_size`-byte elements can hold).
std::size_t checked_buffer_count(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::size_t elem_size);

}  // namespace quenlark_core

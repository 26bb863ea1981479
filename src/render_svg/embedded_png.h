// The PNG file of an image that a vector document embeds: RGBA, 8 bits, not interlaced.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/scene.h"

namespace quenlark::svg {

// None for an image that has no pixels to show: no rows or columns, too wide for the format, or a buffer that
// does not hold width x height x 4 bytes (the raster export draws nothing for such an image either).
std::optional<std::vector<std::uint8_t>> embedded_png(const quenlark_core::ImageData& image);

}  // namespace quenlark::svg

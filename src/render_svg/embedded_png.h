// The PNG file of an image that a vector document embeds: RGBA, 8 bits, not interlaced.
#pragma once

#include <cstdint>
#include <vector>

#include "core/scene.h"

namespace quenlark::svg {

// Throws InternalError beginning "png header" for an image with no rows or columns (or too wide for the
// format), and "png data" when its buffer does not hold width x height x 4 bytes.
std::vector<std::uint8_t> embedded_png(const quenlark_core::ImageData& image);

}  // namespace quenlark::svg

// Images on the raster: the device target size of an image and its premultiplied pixmap.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/scene.h"
#include "render_raster/raster_types.h"

namespace quenlark::raster {

// The size an image is resampled to before the nearest-neighbour draw: its device size unless that would
// enlarge it more than 8 times per axis, at most 16,000,000 pixels.
std::pair<std::uint32_t, std::uint32_t> image_target_size(const quenlark_core::ImageNode& node, const Affine& t);

// The image at tw x th, premultiplied; nullopt for an empty image or pixels that do not fill it.
std::optional<Pixmap> image_pixmap(const quenlark_core::ImageData& image, std::uint32_t tw, std::uint32_t th);

}  // namespace quenlark::raster

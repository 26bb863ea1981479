// How many pixels a vector document embeds for an image: enough for the dpi at the image's size on the
// page, never more than the image has unless it is coarser than one pixel per point, and at most
// 16,000,000 pixels in all. Shared by the SVG and PDF writers.
#pragma once

#include <cstdint>
#include <optional>

#include "core/scene.h"

namespace quenlark_core {

struct PixelSize {
    std::uint32_t width;
    std::uint32_t height;
    bool operator==(const PixelSize&) const = default;
};

// Bounds of one axis of an image rectangle, a NaN bound taking the other bound's value.
NormalisedSpan placed_span(double lo, double hi);
// Placed extent of that axis: max - min of its bounds.
double placed_extent(double lo, double hi);

// nullopt: embed the image unchanged; otherwise resample it to the returned size (which differs from its own).
std::optional<PixelSize> embedded_raster_size(double x0, double y0, double x1, double y1, const Affine& transform,
                                              double dpi, std::uint32_t image_width, std::uint32_t image_height);

}  // namespace quenlark_core

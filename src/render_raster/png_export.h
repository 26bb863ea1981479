// A rendered raster as a PNG file: straight alpha for transparent pages, and the file itself.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_raster/render_pixmap.h"

namespace quenlark::raster {

// dpi when finite and positive, else 72.
double effective_dpi(double dpi);
// round(dpi / 0.0254), saturating.
std::uint32_t pixels_per_metre(double dpi);

// Premultiplied to straight alpha in place: c / (a / 255) + 0.5, truncated and clamped; opaque pixels untouched.
void unpremultiply(std::vector<std::uint8_t>& rgba);

// Signature, IHDR, pHYs, IDAT, IEND; or the message of a raster the writer cannot take.
std::variant<std::vector<std::uint8_t>, std::string> encode_png(const RasterBuffer& raster, std::uint32_t ppm);

// The whole export: render at dpi / 72, straight alpha when transparent, encode.
std::variant<std::vector<std::uint8_t>, std::string> scene_to_png(const quenlark_core::Scene& scene, double dpi,
                                                                  bool transparent);

}  // namespace quenlark::raster

/*
 * Turns a scene into PNG bytes. scene_to_png renders at dpi / 72 and converts premultiplied pixels
 * to straight alpha for transparent output. encode_png then writes the signature, IHDR, pHYs with
 * the dpi as pixels per metre, the IDAT stream and IEND. Rejected input comes back as a message
 * string in the variant.
 */
#include "render_raster/png_export.h"

#include <cmath>

#include "common/numeric.h"
#include "render_raster/memory_error.h"
#include "render_raster/png_encode.h"

namespace quenlark::raster {

double effective_dpi(double dpi) { return std::isfinite(dpi) && dpi > 0.0 ? dpi : 72.0; }

// An inch is 0.0254 m, so 72 dpi gives about 2834.6, written as 2835.
std::uint32_t pixels_per_metre(double dpi) { return saturating_cast<std::uint32_t>(round_half_away(dpi / 0.0254)); }

void unpremultiply(std::vector<std::uint8_t>& rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const std::uint8_t a = rgba[i + 3];
        if (a == 255) continue;
        const double q = a / 255.0;
        for (std::size_t k = 0; k < 3; ++k) {
            // With a=128 and c=64: 64 / 0.502 + 0.5 = 128.0, truncated to 128. With a=0 and c=0
            // the quotient is NaN, which is stored as 0.
            const double v = rgba[i + k] / q + 0.5;
            rgba[i + k] = std::isnan(v) ? 0 : saturating_cast<std::uint8_t>(std::trunc(v));
        }
    }
}

std::variant<std::vector<std::uint8_t>, std::string> encode_png(const RasterBuffer& raster, std::uint32_t ppm) {
    // Caps width so that stride = width * 4 stays below 2^32.
    if (raster.width > 1'073'741'823u) return "image row of " + std::to_string(raster.width) + " px overflows";
    const std::uint64_t stride = std::uint64_t{raster.width} * 4;
    if (auto msg = check_frame_len(raster.data.size(), stride, raster.width, raster.height, std::nullopt))
        return *msg;
    const std::vector<std::uint8_t> z = frame_zlib(raster.data, stride, raster.height);
    // The extra 128 bytes cover the signature and the fixed chunks. Each IDAT beyond the first
    // adds 12 bytes of length, type and CRC.
    std::vector<std::uint8_t> out = png_signature(z.size() + 128 + 12 * (z.size() / kMaxChunkData));
    write_ihdr(out, raster.width, raster.height);
    write_phys(out, ppm);
    write_idat(out, z);
    write_chunk(out, "IEND", {});
    return out;
}

std::variant<std::vector<std::uint8_t>, std::string> scene_to_png(const quenlark_core::Scene& scene, double dpi,
                                                                  bool transparent) {
    const double d = effective_dpi(dpi);
    RenderResult rendered = render_pixmap(scene, transparent, d / 72.0);
    if (auto* msg = std::get_if<std::string>(&rendered)) return std::move(*msg);
    auto& raster = std::get<RasterBuffer>(rendered);
    if (transparent) unpremultiply(raster.data);
    // pHYs gets d rather than dpi, so a non-finite or non-positive dpi is recorded as 72 (2835
    // px/m).
    return or_memory_error([&] { return encode_png(raster, pixels_per_metre(d)); },
                           [&] { return "not enough memory to encode a " + std::to_string(raster.width) + " x " +
                                        std::to_string(raster.height) + " px PNG"; });
}

}  // namespace quenlark::raster

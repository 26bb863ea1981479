/*
 * Builds a standalone PNG file from an RGBA image. It first rejects empty or oversize dimensions
 * and a missing or wrongly sized buffer. It then compresses the rows into one zlib stream and
 * writes the signature, IHDR, the IDAT data and an empty IEND, in that order.
 */
#include "render_svg/embedded_png.h"

#include "render_raster/png_encode.h"

namespace quenlark::svg {

namespace {

// The format's own limit on either dimension.
constexpr std::uint32_t kMaxPngDimension = 0x7FFFFFFFu;

}  // namespace

std::optional<std::vector<std::uint8_t>> embedded_png(const quenlark_core::ImageData& image) {
    if (image.width == 0 || image.height == 0 || image.width > kMaxPngDimension || image.height > kMaxPngDimension)
        return std::nullopt;
    // The stride is computed in 64 bits because a width near 0x7FFFFFFF times 4 overflows 32 bits.
    const std::uint64_t stride = std::uint64_t{image.width} * 4;
    const std::size_t len = image.data ? image.data->size() : 0;
    if (!image.data || raster::check_frame_len(len, stride, image.width, image.height, std::nullopt))
        return std::nullopt;
    const std::vector<std::uint8_t> z = raster::frame_zlib(*image.data, stride, image.height);
    // The size given here covers the compressed data, room for the fixed chunks, and 12 more bytes
    // for each further chunk the data is split into.
    std::vector<std::uint8_t> out = raster::png_signature(z.size() + 64 + 12 * (z.size() / raster::kMaxChunkData));
    raster::write_ihdr(out, image.width, image.height);
    raster::write_idat(out, z);
    raster::write_chunk(out, "IEND", {});
    return out;
}

}  // namespace quenlark::svg

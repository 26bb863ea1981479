#include "render_svg/embedded_png.h"

#include <string>

#include "common/errors.h"
#include "render_raster/png_encode.h"

namespace quenlark::svg {

namespace {

// The format's own limit on either dimension.
constexpr std::uint32_t kMaxPngDimension = 0x7FFFFFFFu;

void check_header(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0)
        throw InternalError("png header: image of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels has no pixels");
    if (width > kMaxPngDimension || height > kMaxPngDimension)
        throw InternalError("png header: image of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is too large");
}

}  // namespace

std::vector<std::uint8_t> embedded_png(const quenlark_core::ImageData& image) {
    check_header(image.width, image.height);
    const std::uint64_t stride = std::uint64_t{image.width} * 4;
    const std::size_t len = image.data ? image.data->size() : 0;
    if (auto msg = raster::check_frame_len(len, stride, image.width, image.height, std::nullopt))
        throw InternalError("png data: " + *msg);
    const std::vector<std::uint8_t> z = raster::frame_zlib(*image.data, stride, image.height);
    std::vector<std::uint8_t> out;
    out.reserve(z.size() + 64 + 12 * (z.size() / raster::kMaxChunkData));
    out.insert(out.end(), raster::kPngSignature.begin(), raster::kPngSignature.end());
    raster::write_ihdr(out, image.width, image.height);
    raster::write_idat(out, z);
    raster::write_chunk(out, "IEND", {});
    return out;
}

}  // namespace quenlark::svg

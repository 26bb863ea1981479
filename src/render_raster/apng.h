// Animated PNG: one full-colour frame per scene, each a complete image at (0, 0) with its own zlib stream;
// frame 0 doubles as the file's default image (IDAT), later frames follow as fcTL + fdAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_raster/animation_frames.h"
#include "render_raster/png_encode.h"
#include "render_raster/render_pixmap.h"

namespace quenlark::raster {

using BytesResult = std::variant<std::vector<std::uint8_t>, std::string>;

struct ApngTiming {
    std::uint16_t delay_num = 0;
    std::uint16_t delay_den = 0;
    bool infinite = true;  // plays 0 (for ever) or 1
};

// One fcTL chunk: full-size frame at (0, 0), no disposal, source blending.
void write_fctl(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::uint32_t width, std::uint32_t height,
                std::uint16_t delay_num, std::uint16_t delay_den);

// Every scene rendered opaque at the effective dpi / 72.
FramesResult render_apng(std::span<const quenlark_core::Scene* const> scenes, double dpi);

// The whole file, or the message of frames it cannot hold. `max_chunk` bounds the data of one chunk: a
// stream that does not fit is spread over several IDAT (frame 0) or fdAT chunks, each fdAT with the next
// sequence number.
BytesResult encode_apng(std::span<const RasterBuffer> frames, double dpi, const ApngTiming& timing,
                        std::size_t max_chunk = kMaxChunkData);

BytesResult scenes_to_apng(std::span<const quenlark_core::Scene* const> scenes, double dpi, const ApngTiming& timing);

}  // namespace quenlark::raster

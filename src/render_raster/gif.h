// Animated GIF: every scene rendered opaque, indexed with a palette of its own, and written as a GIF89a
// stream by giflib (which does the LZW coding).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_raster/gif_frame.h"

namespace quenlark::raster {

inline constexpr std::uint32_t kGifMaxSide = 65535;

struct GifTiming {
    std::uint16_t delay_cs = 0;  // hundredths of a second per frame
    bool infinite = true;        // NETSCAPE2.0 loop for ever, or no loop extension (play once)
};

// giflib's description of one of its error codes; a code it has no text for is named by its number.
std::string gif_error_text(int code);

// The stream of equally sized frames on a w x h screen, or the encoder's refusal. The frames' indices
// are consumed (the encoder masks them in place).
std::variant<std::vector<std::uint8_t>, std::string> encode_gif(std::span<IndexedFrame> frames, std::uint16_t width,
                                                                std::uint16_t height, const GifTiming& timing);

// Render at `scale` device pixels per point, index every frame, write the stream.
std::variant<std::vector<std::uint8_t>, std::string> render_gif(std::span<const quenlark_core::Scene* const> scenes,
                                                                double scale, const GifTiming& timing);

}  // namespace quenlark::raster

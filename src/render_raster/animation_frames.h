// The frames of an animation: every scene rendered opaque at one scale, in parallel on the worker pool.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_raster/render_pixmap.h"

namespace quenlark::raster {

using FramesResult = std::variant<std::vector<RasterBuffer>, std::string>;

// One opaque raster per scene, in list order; on failure the message of a failed render (once one frame
// has failed, frames not yet started are skipped).
FramesResult render_frames(std::span<const quenlark_core::Scene* const> scenes, double scale);

// "every animation frame must be {w0} x {h0} px, got {w} x {h}".
std::string frame_size_mismatch(std::uint32_t w0, std::uint32_t h0, const RasterBuffer& frame);

}  // namespace quenlark::raster

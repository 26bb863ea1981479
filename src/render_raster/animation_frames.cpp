/*
 * Renders each scene to an opaque raster on the worker pool and returns the rasters in scene
 * order, or a failure message. Each worker writes only its own slots, and a shared relaxed flag
 * lets workers skip frames they have not started once any render has failed.
 */
#include "render_raster/animation_frames.h"

#include <atomic>
#include <optional>

#include "common/worker_pool.h"

namespace quenlark::raster {

FramesResult render_frames(std::span<const quenlark_core::Scene* const> scenes, double scale) {
    std::vector<std::optional<RenderResult>> rendered(scenes.size());
    std::atomic<bool> failed{false};
    parallel_for(scenes.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            if (failed.load(std::memory_order_relaxed)) return;
            rendered[i] = render_pixmap(*scenes[i], false, scale);
            if (std::holds_alternative<std::string>(*rendered[i])) failed.store(true, std::memory_order_relaxed);
        }
    });
    if (failed.load()) {
        for (auto& r : rendered)
            if (r && std::holds_alternative<std::string>(*r)) return std::move(std::get<std::string>(*r));
    }
    std::vector<RasterBuffer> frames;
    frames.reserve(rendered.size());
    // Reached only when no render failed, so no worker returned early and every slot holds a
    // raster.
    for (auto& r : rendered) frames.push_back(std::move(std::get<RasterBuffer>(*r)));
    return frames;
}

std::string frame_size_mismatch(std::uint32_t w0, std::uint32_t h0, const RasterBuffer& frame) {
    return "every animation frame must be " + std::to_string(w0) + " x " + std::to_string(h0) + " px, got " +
           std::to_string(frame.width) + " x " + std::to_string(frame.height);
}

}  // namespace quenlark::raster

// The raster renderer's entry: a scene to premultiplied RGBA8 pixels at a scale, drawn in parallel bands
// when the raster is large and busy.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_raster/render_cache.h"

namespace quenlark::raster {

struct RasterBuffer {
    std::vector<std::uint8_t> data;  // width * height * 4, premultiplied RGBA, row 0 at the top
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

// The buffer, or the message of a raster that may not or cannot be made.
using RenderResult = std::variant<RasterBuffer, std::string>;

// How the rows of a raster are split into bands.
struct Banding {
    std::uint32_t bands = 1;
    std::uint32_t rows_per_band = 1;
};

// The longest raster side the rasterizer can address: it places edges in signed 32-bit fixed point with
// 8 fractional bits, so pixel coordinates beyond 2^23 would saturate and draw in the wrong place. (This
// also keeps a row of W * 4 bytes within its signed 32-bit stride.)
inline constexpr std::uint32_t kMaxRasterSide = 8'388'607;

inline constexpr std::uint64_t kBandMinPixels = 250'000;
inline constexpr std::uint64_t kBandMinWork = 400'000;
inline constexpr std::uint32_t kBandRows = 32;
// Bands are drawn as at most this many pieces per pool thread.
inline constexpr std::size_t kPiecesPerWorker = 64;
// Rasters taller than this many rows are drawn in two pieces per pool thread: the rasterizer is given edges
// taller than this whole (its own row stepping needs it), in every piece they reach.
inline constexpr std::uint32_t kTallRaster = 1u << 22;

Banding choose_banding(std::uint32_t width, std::uint32_t height, std::uint64_t work);

// Estimated drawing work of a node list under a transform.
std::uint64_t scene_work(std::span<const quenlark_core::Node> nodes, const Affine& t);

// Fills the cache for drawing the nodes under t into the bands of a width x height raster; the entries are
// made on the worker pool.
void build_render_cache(std::span<const quenlark_core::Node> nodes, const Affine& t, RenderCache& cache,
                        double width, double height);

// `force_bands` = 0 applies the banding rule; another value draws with that many bands (for tests that
// compare banded and unbanded drawing of one scene).
RenderResult render_pixmap(const quenlark_core::Scene& scene, bool transparent, double scale,
                           std::uint32_t force_bands = 0);

}  // namespace quenlark::raster

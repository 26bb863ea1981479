// Marker stamping: one template rendered into 64 sub-pixel tiles, then copied to every position with
// integer source-over compositing.
#pragma once

#include <optional>

#include "core/scene.h"
#include "render_raster/canvas.h"
#include "render_raster/render_cache.h"

namespace quenlark::raster {

// Markers drawn from tiles from this many positions on.
inline constexpr std::size_t kStampMinPositions = 64;
inline constexpr int kMaxTileSide = 96;

struct MarkerPaints {
    std::optional<PremulColor> fill;
    std::optional<RasterStroke> stroke;
    PremulColor stroke_paint;
};

MarkerPaints marker_paints(const quenlark_core::MarkersNode& node);

// nullopt when the transformed template is empty, not finite, its tile would exceed 96 pixels, or the tiles
// cannot be allocated.
std::optional<StampTiles> build_stamp_tiles(const RasterPath& tmpl, const MarkerPaints& paints, bool evenodd,
                                            bool has_colors, const Affine& t);

// Records where the stamps that reach a raster of that many rows land under t, ordered by row and then by
// marker (for banded drawing from a cache).
void order_stamps(StampTiles& tiles, const quenlark_core::MarkersNode& node, const Affine& t,
                  std::uint32_t raster_height);

// Source-over of one tile whose top-left pixel lands at (x, y); integer arithmetic throughout.
void blit_tile(const Target& target, std::int32_t x, std::int32_t y, const Pixmap& tile, const Mask* mask,
               const std::optional<quenlark_core::Color>& tint);

// The markers node: per position under 64 positions (or when no tiles can be made), else stamped.
void draw_markers(Canvas& canvas, const quenlark_core::MarkersNode& node, const Affine& t, const Mask* mask,
                  const RenderCache* cache);

}  // namespace quenlark::raster

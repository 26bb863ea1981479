// The glyphs of a text node that can change pixels of a raster, found from the bounds of each glyph's outline
// before any outline is built: a label far longer than the raster costs one pass over its glyphs, and only
// the glyphs that reach the raster are built and rasterized.
#pragma once

#include <cstddef>
#include <vector>

#include "core/scene.h"
#include "render_raster/canvas.h"
#include "render_raster/glyph_outline.h"
#include "render_raster/raster_types.h"
#include "render_raster/stroke_geometry.h"

namespace quenlark::raster {

struct VisibleGlyph {
    std::size_t run = 0;    // node.runs[run]
    std::size_t glyph = 0;  // node.runs[run].glyphs[glyph]
    double top = 0.0, bottom = 0.0;  // the whole-raster rows its outline can reach
};

// The glyphs of `node` whose outlines under t can reach `area` (whole-raster pixels within the raster), in
// drawing order. A glyph is left out only when no pixel of its outline lies within a pixel of the area; the
// rasterizer clips to the raster, so an outline beside it changes no pixel. Every run's font is opened, even
// a run without glyphs: InternalError "invalid font data" when one cannot be.
std::vector<VisibleGlyph> visible_glyphs(const quenlark_core::TextNode& node, const Affine& t, const DeviceBox& area);
// The same, opening the runs' fonts through `fonts`, which the caller can go on to draw the glyphs with.
std::vector<VisibleGlyph> visible_glyphs(const quenlark_core::TextNode& node, const Affine& t, const DeviceBox& area,
                                         RunFonts& fonts);

}  // namespace quenlark::raster

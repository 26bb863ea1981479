// Glyph outlines read from a run's own font bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/scene.h"
#include "render_raster/raster_types.h"

namespace quenlark::raster {

// One opened face of a FontData. Opening fails with InternalError "invalid font data: ..." when the bytes
// are not a font or hold no face at the index.
class OutlineFont {
public:
    explicit OutlineFont(const quenlark_core::FontData& font);
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // The glyph's outline at `size` points per em, each font point (x, y) placed at
    // (origin_x + x, origin_y - y); nullopt when the glyph has no outline or fewer than two verbs.
    std::optional<RasterPath> glyph_path(std::uint16_t glyph_id, float size, float origin_x, float origin_y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Calls `f` with the outline of every glyph of a text node that has one, in order; each run's font is opened
// first, even for a run without glyphs.
template <class F>
void for_each_glyph_path(const quenlark_core::TextNode& node, F&& f) {
    for (const quenlark_core::GlyphRun& run : node.runs) {
        const OutlineFont font(run.font);
        for (const quenlark_core::PositionedGlyph& g : run.glyphs) {
            const float ox = static_cast<float>(node.x) + g.x;
            const float oy = static_cast<float>(node.y) + g.y;
            if (const auto path = font.glyph_path(g.glyph_id, run.size, ox, oy)) f(*path);
        }
    }
}

}  // namespace quenlark::raster

#include "render_raster/visible_glyphs.h"

#include <cmath>


namespace quenlark::raster {
namespace {

// Slack around a glyph's box, in device pixels: its outline may be drawn under the transform rounded to single
// precision, which moves it by far less (see kSinglePrecisionPx).
constexpr double kGlyphSlackPx = 1.0;

bool finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

}  // namespace

std::vector<VisibleGlyph> visible_glyphs(const quenlark_core::TextNode& node, const Affine& t, const DeviceBox& area) {
    RunFonts fonts(node);
    return visible_glyphs(node, t, area, fonts);
}

std::vector<VisibleGlyph> visible_glyphs(const quenlark_core::TextNode& node, const Affine& t, const DeviceBox& area,
                                         RunFonts& fonts) {
    std::vector<VisibleGlyph> out;
    // No outline is drawn under a transform that single precision cannot hold (see drawing_of).
    const bool drawable = device_transform(t).has_value();
    for (std::size_t r = 0; r < node.runs.size(); ++r) {
        const quenlark_core::GlyphRun& run = node.runs[r];
        OutlineFont& font = fonts.of_run(r);
        if (!drawable) continue;
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            const auto [ox, oy] = glyph_origin(node, run.glyphs[i]);
            const auto bounds = font.glyph_bounds(run.glyphs[i].glyph_id, run.size, ox, oy);
            if (!bounds) continue;
            const Box b = device_box(*bounds, t);
            // A box that is not finite is an outline the rasterizer is never given.
            if (!finite(b)) continue;
            const double top = b.y0 - kGlyphSlackPx, bottom = b.y1 + kGlyphSlackPx;
            if (b.x1 + kGlyphSlackPx < area.x0 || b.x0 - kGlyphSlackPx > area.x1 || bottom < area.y0 || top > area.y1)
                continue;
            out.push_back({r, i, top, bottom});
        }
    }
    return out;
}

}  // namespace quenlark::raster

#include "render_raster/glyph_outline.h"

#include <hb.h>

#include <cmath>
#include <string>

#include "common/errors.h"
#include "render_raster/raster_path.h"
#include "text/ot_face.h"
#include "text/outline_pen.h"

namespace quenlark::raster {
namespace {

// The pen of one glyph: font units scaled to points, flipped to y down and moved to the glyph origin.
struct GlyphPen {
    RasterPathBuilder builder;
    float scale = 1.0f;
    float origin_x = 0.0f, origin_y = 0.0f;

    float mx(float x) const { return origin_x + x * scale; }
    float my(float y) const { return origin_y - y * scale; }

    void move_to(float x, float y) { builder.move_to(mx(x), my(y)); }
    void line_to(float x, float y) { builder.line_to(mx(x), my(y)); }
    void quad_to(float cx, float cy, float x, float y) { builder.quad_to(mx(cx), my(cy), mx(x), my(y)); }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        builder.cubic_to(mx(c1x), my(c1y), mx(c2x), my(c2y), mx(x), my(y));
    }
    void close() { builder.close(); }
};

}  // namespace

struct OutlineFont::Impl {
    explicit Impl(quenlark_text::OtFace f) : face(std::move(f)), font(hb_font_create(face.hb())) {}
    ~Impl() { hb_font_destroy(font); }
    quenlark_text::OtFace face;
    hb_font_t* font;
};

// The one validity check of font bytes decides parseability ("invalid font data" otherwise).
OutlineFont::OutlineFont(const quenlark_core::FontData& fd)
    : impl_(std::make_unique<Impl>(quenlark_text::open_or_throw(fd))) {
    const int s = static_cast<int>(impl_->face.units_per_em());
    hb_font_set_scale(impl_->font, s, s);
}

OutlineFont::~OutlineFont() = default;

std::optional<RasterPath> OutlineFont::glyph_path(std::uint16_t glyph_id, float size, float origin_x,
                                                  float origin_y) const {
    if (!std::isfinite(size)) return std::nullopt;
    GlyphPen p;
    p.scale = size / static_cast<float>(impl_->face.units_per_em());
    p.origin_x = origin_x;
    p.origin_y = origin_y;
    quenlark_text::draw_glyph(impl_->font, glyph_id, p);
    return p.builder.finish();
}

}  // namespace quenlark::raster

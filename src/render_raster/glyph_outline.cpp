#include "render_raster/glyph_outline.h"

#include <hb.h>

#include <cmath>
#include <string>

#include "common/errors.h"
#include "render_raster/raster_path.h"
#include "text/ot_face.h"

namespace quenlark::raster {
namespace {

// The pen of one glyph: font units scaled to points, flipped to y down and moved to the glyph origin.
struct GlyphPen {
    RasterPathBuilder builder;
    float scale = 1.0f;
    float origin_x = 0.0f, origin_y = 0.0f;

    float mx(float x) const { return origin_x + x * scale; }
    float my(float y) const { return origin_y - y * scale; }
};

GlyphPen& pen(void* data) { return *static_cast<GlyphPen*>(data); }

void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    pen(d).builder.move_to(pen(d).mx(x), pen(d).my(y));
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    pen(d).builder.line_to(pen(d).mx(x), pen(d).my(y));
}
void quad_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
    auto& p = pen(d);
    p.builder.quad_to(p.mx(cx), p.my(cy), p.mx(x), p.my(y));
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
    auto& p = pen(d);
    p.builder.cubic_to(p.mx(c1x), p.my(c1y), p.mx(c2x), p.my(c2y), p.mx(x), p.my(y));
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { pen(d).builder.close(); }

hb_draw_funcs_t* draw_funcs() {
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quad_to, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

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
    hb_font_get_glyph_shape(impl_->font, glyph_id, draw_funcs(), &p);
    return p.builder.finish();
}

}  // namespace quenlark::raster

#include "render_raster/glyph_outline.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/errors.h"
#include "render_raster/raster_path.h"
#include "text/ot_face.h"
#include "text/outline_pen.h"

namespace quenlark::raster {
namespace {

// Font units scaled to points, flipped to y down and moved to the glyph origin, in single precision.
struct GlyphPlacement {
    float scale = 1.0f;
    float origin_x = 0.0f, origin_y = 0.0f;

    float mx(float x) const { return origin_x + x * scale; }
    float my(float y) const { return origin_y - y * scale; }
};

// The pen of one glyph.
struct GlyphPen {
    RasterPathBuilder builder;
    GlyphPlacement at;

    void move_to(float x, float y) { builder.move_to(at.mx(x), at.my(y)); }
    void line_to(float x, float y) { builder.line_to(at.mx(x), at.my(y)); }
    void quad_to(float cx, float cy, float x, float y) { builder.quad_to(at.mx(cx), at.my(cy), at.mx(x), at.my(y)); }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        builder.cubic_to(at.mx(c1x), at.my(c1y), at.mx(c2x), at.my(c2y), at.mx(x), at.my(y));
    }
    void close() { builder.close(); }
};

// The box of every point of a glyph's outline, in font units (y up).
struct UnitBox {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

struct BoxPen {
    UnitBox box;

    void take(float x, float y) {
        box.x0 = std::min(box.x0, x);
        box.x1 = std::max(box.x1, x);
        box.y0 = std::min(box.y0, y);
        box.y1 = std::max(box.y1, y);
    }
    void move_to(float x, float y) { take(x, y); }
    void line_to(float x, float y) { take(x, y); }
    void quad_to(float cx, float cy, float x, float y) {
        take(cx, cy);
        take(x, y);
    }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        take(c1x, c1y);
        take(c2x, c2y);
        take(x, y);
    }
    void close() {}
};

}  // namespace

struct OutlineFont::Impl {
    explicit Impl(quenlark_text::OtFace f) : face(std::move(f)), font(hb_font_create(face.hb())) {}
    ~Impl() { hb_font_destroy(font); }
    quenlark_text::OtFace face;
    hb_font_t* font;
    // Font-unit boxes of the glyphs read so far, by glyph id.
    std::vector<UnitBox> boxes;
    std::vector<bool> boxed;

    GlyphPlacement placement(float size, float origin_x, float origin_y) const {
        return {size / static_cast<float>(face.units_per_em()), origin_x, origin_y};
    }

    const UnitBox& unit_box(std::uint16_t glyph_id) {
        if (glyph_id >= boxes.size()) {
            boxes.resize(std::size_t{glyph_id} + 1);
            boxed.resize(std::size_t{glyph_id} + 1);
        }
        if (!boxed[glyph_id]) {
            BoxPen pen;
            quenlark_text::draw_glyph(font, glyph_id, pen);
            boxes[glyph_id] = pen.box;
            boxed[glyph_id] = true;
        }
        return boxes[glyph_id];
    }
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
    p.at = impl_->placement(size, origin_x, origin_y);
    quenlark_text::draw_glyph(impl_->font, glyph_id, p);
    return p.builder.finish();
}

// Placing a point rounds to single precision, which keeps order: the extreme points of the font-unit box
// land on the extremes of the placed path, so its bounds are those of the path glyph_path builds.
std::optional<Box> OutlineFont::glyph_bounds(std::uint16_t glyph_id, float size, float origin_x,
                                                     float origin_y) {
    if (!std::isfinite(size)) return std::nullopt;
    const UnitBox& box = impl_->unit_box(glyph_id);
    if (box.empty()) return std::nullopt;
    const GlyphPlacement at = impl_->placement(size, origin_x, origin_y);
    const double xa = at.mx(box.x0), xb = at.mx(box.x1), ya = at.my(box.y0), yb = at.my(box.y1);
    return Box{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
}

OutlineFont& RunFonts::of_run(std::size_t run) {
    const quenlark_core::FontData& fd = node_.runs[run].font;
    auto& slot = opened_[{fd.data.get(), fd.index}];
    if (!slot) slot = std::make_unique<OutlineFont>(fd);
    return *slot;
}

}  // namespace quenlark::raster

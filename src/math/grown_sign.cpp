#include "math/grown_sign.h"

#include "math/box.h"
#include "math/glyph_assembly.h"
#include "math/glyph_box.h"

namespace quenlark_math::layout {
namespace {

GrownSign single_glyph(const MathFont& face, std::uint16_t base, std::uint16_t glyph, float size) {
    GrownSign sign;
    sign.face = &face;
    sign.base = base;
    sign.glyph = glyph;
    const VerticalExtent e = vertical_extent(face, glyph, size);
    sign.top = e.top;
    sign.bottom = e.bottom;
    sign.advance = face.advance(glyph, size);
    sign.italic = face.italic(glyph, size);
    return sign;
}

// The parts stand on one another by their ink: each part's lowest outline point lies at the start of its
// place in the assembly, so the assembly's ink runs from 0 to its length whatever the parts' own origins.
std::optional<GrownSign> assembled(const MathFont& face, std::uint16_t base, float size, float target) {
    const auto assembly = face.vertical_assembly(base);
    if (!assembly) return std::nullopt;
    const float s = size / face.units_per_em();
    const auto layout = lay_out_assembly(*assembly, s, face.min_connector_overlap(), target);
    if (!layout) return std::nullopt;
    GrownSign sign;
    sign.face = &face;
    sign.base = base;
    sign.glyph = base;
    sign.italic = assembly->italic * s;
    for (const PlacedPart& p : layout->parts) {
        const auto b = face.bounds(p.glyph);
        const float ink_bottom = b ? b->y_min * s : 0.0f;
        const float ink_top = b ? b->y_max * s : 0.0f;
        sign.parts.push_back({p.glyph, p.offset - ink_bottom});
        sign.top = max_ignoring_nan(sign.top, p.offset + (ink_top - ink_bottom));
        sign.advance = max_ignoring_nan(sign.advance, face.advance(p.glyph, size));
    }
    return sign;
}

}  // namespace

GrownSign grow_sign(const MathFont& face, std::uint16_t base, float size, std::optional<float> target) {
    if (!target) return single_glyph(face, base, base, size);
    if (const auto v = face.reaching_variant(base, size, *target)) return single_glyph(face, base, *v, size);
    if (auto sign = assembled(face, base, size, *target)) return std::move(*sign);
    return single_glyph(face, base, face.vertical_variant(base, size, *target), size);
}

void draw_sign_outlines(const GrownSign& sign, float size, double ox, double oy, std::vector<Draw>& out) {
    const double s = double{size / sign.face->units_per_em()};
    const auto draw = [&](std::uint16_t glyph, double rise) {
        Outliner pen;
        pen.ox = ox;
        pen.oy = oy - rise;
        pen.scale = s;
        sign.face->outline(glyph, pen);
        out.push_back(DrawFill{std::move(pen.path), {}});
    };
    if (!sign.assembled()) {
        draw(sign.glyph, 0.0);
        return;
    }
    for (const SignPart& p : sign.parts) draw(p.glyph, double{p.rise});
}

}  // namespace quenlark_math::layout

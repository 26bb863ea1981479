/*
 * Builds the layout boxes of single glyphs and measures glyphs in points, scaling font-unit
 * outline bounds by size over units per em. `styled_glyph_box` chooses the face: under the stix
 * set everything goes to the math font; body styles of characters in the body set try the body
 * face picked by bold and italic, then the symbol face, then the math font; other characters
 * follow `char_placement`. Only boxes drawn from the primary math font record their glyph as first
 * and last.
 */
#include "math/glyph_box.h"

#include "math/alphabets.h"
#include "math/box.h"
#include "math/engine.h"
#include "text/utf8.h"

namespace quenlark_math::layout {

GlyphRun single_glyph_run(const FontData& font, std::uint16_t glyph, float advance, float size, char32_t c) {
    GlyphRun run;
    run.glyphs.push_back(quenlark_core::PositionedGlyph{0.0f, 0.0f, advance, 0, glyph});
    char buf[4];
    // `buf` holds the UTF-8 encoding of `c`, which never needs more than four bytes.
    run.text = std::string(quenlark_text::encode_utf8(c, buf));
    run.font = font;
    run.size = size;
    return run;
}

GlyphMetrics glyph_metrics(const MathFont& face, std::uint16_t glyph, float size) {
    GlyphMetrics m;
    m.advance = face.advance(glyph, size);
    const float s = size / face.units_per_em();
    // A glyph without outline points keeps ascent, depth and x_max at 0.
    if (const auto b = face.bounds(glyph)) {
        m.ascent = max_ignoring_nan(0.0f, b->y_max * s);
        // Depth counts downward from the baseline: y_min of -200 units at size 10 and 1000 units
        // per em gives 2 points.
        m.depth = max_ignoring_nan(0.0f, -(b->y_min * s));
        m.x_max = b->x_max * s;
    }
    return m;
}

const MathFont& face_for(const MathFont& math, const MathFont* fallback, char32_t c) {
    // The math font is kept whenever it maps c to a real glyph, and also when neither face does.
    if (!math.real_glyph(c) && fallback != nullptr && fallback->real_glyph(c)) return *fallback;
    return math;
}

VerticalExtent vertical_extent(const MathFont& face, std::uint16_t glyph, float size) {
    const float s = size / face.units_per_em();
    VerticalExtent e;
    if (const auto b = face.bounds(glyph)) {
        e.top = b->y_max * s;
        e.bottom = b->y_min * s;
    }
    return e;
}

namespace {

Layout one_glyph_box(const MathFont& face, std::uint16_t glyph, const GlyphMetrics& m, float size, char32_t c) {
    Layout box;
    box.draws.push_back(DrawGlyphs{single_glyph_run(face.font(), glyph, m.advance, size, c), 0.0f, 0.0f, {}});
    box.width = m.advance;
    box.ascent = m.ascent;
    box.depth = m.depth;
    return box;
}

}  // namespace

std::optional<Layout> Engine::plain_glyph_box(const MathFont& face, char32_t c, bool italic, float size) const {
    const auto glyph = face.real_glyph(c);
    if (!glyph) return std::nullopt;
    const GlyphMetrics m = glyph_metrics(face, *glyph, size);
    Layout box = one_glyph_box(face, *glyph, m, size, c);
    // The italic correction of a plain face is how far the ink reaches past the advance: x_max 6.2
    // with advance 5.5 gives 0.7, and ink inside the advance gives 0.
    if (italic) box.italic = max_ignoring_nan(0.0f, m.x_max - m.advance);
    return box;
}

Layout Engine::math_glyph_box(char32_t c, float size) const {
    const MathFont* face = &face_for(math_, fallback_, c);
    const bool primary = face == &math_;
    // A character no face maps is drawn as glyph 0.
    const std::uint16_t glyph = face->real_glyph(c).value_or(0);
    const GlyphMetrics m = glyph_metrics(*face, glyph, size);
    Layout box = one_glyph_box(*face, glyph, m, size, c);
    box.italic = face->italic(glyph, size);
    // First and last name glyphs of the primary math font, so a fallback glyph records none.
    if (primary) {
        box.first = GlyphAt{glyph, size};
        box.last = GlyphAt{glyph, size};
    }
    return box;
}

Layout Engine::styled_glyph_box(char32_t c, FontStyle style, float size) const {
    if (fonts_.stix) return math_glyph_box(styled_char(c, style), size);
    const bool body_style = style == FontStyle::Default || style == FontStyle::Rm || style == FontStyle::Bf ||
                            style == FontStyle::It || style == FontStyle::BfIt;
    if (body_style && in_body_set(c)) {
        const bool default_like = style == FontStyle::Default || style == FontStyle::It;
        const bool bold = fonts_.bold || style == FontStyle::Bf || style == FontStyle::BfIt;
        const bool wish = default_like || style == FontStyle::BfIt || (style == FontStyle::Rm && fonts_.italic);
        bool italic = false;
        if (is_math_letter(c)) {
            // Under Default and It only a-z, A-Z and lowercase Greek 0x3B1–0x3C9 lean: an
            // uppercase Greek letter stays upright. Rm and BfIt letters follow the wish alone.
            const bool follows = !default_like || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                                 (c >= 0x3B1 && c <= 0x3C9);
            italic = wish && follows;
        }
        // Index 0 regular, 1 italic, 2 bold, 3 bold italic.
        const MathFont& face = body_[2 * (bold ? 1 : 0) + (italic ? 1 : 0)];
        if (auto box = plain_glyph_box(face, c, italic, size)) return std::move(*box);
        if (symbol_) {
            if (auto box = plain_glyph_box(*symbol_, c, false, size)) return std::move(*box);
        }
        return math_glyph_box(styled_char(c, style), size);
    }
    const CharPlacement p = char_placement(c, style);
    // The symbol face is tried first only when the placement asks for it, and only its real glyphs
    // serve.
    if (p.symbol_first && symbol_) {
        if (auto box = plain_glyph_box(*symbol_, p.code_point, false, size)) return std::move(*box);
    }
    return math_glyph_box(p.code_point, size);
}

}  // namespace quenlark_math::layout

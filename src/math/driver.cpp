/*
 * Turns a string of plain text and dollar-delimited math into one Layout. build_layout shapes the
 * whole string as plain text when it has no '$' or when the math font fails to parse. Otherwise
 * split_segments cuts the string, and each non-empty segment becomes either a math piece, laid out
 * by a fresh Engine, or shaped text. The pieces are then laid side by side. unknown_commands
 * repeats the math parsing only to collect command names the engine did not know. The optional
 * STIX face lives in the caller's frame and reaches each engine by pointer.
 */
#include "math/driver.h"

#include <optional>

#include "math/box.h"
#include "math/engine.h"
#include "math/math_font.h"
#include "text/shape.h"
#include "text/vmetrics.h"

namespace quenlark_math::layout {

// "\$" adds a literal dollar sign; any other backslash is kept, and the next character is handled
// normally. Each unescaped '$' closes the current segment, even an empty one, and flips the mode.
// For example, "a$x$" gives plain "a", math "x" and an empty plain segment.
std::vector<Segment> split_segments(std::string_view text) {
    std::vector<Segment> out;
    Segment current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '$') {
                current.text += '$';
                ++i;
            } else {
                current.text += '\\';
            }
        } else if (c == '$') {
            // The copy keeps the closed segment's mode; only after that is the mode flipped for
            // the next one.
            out.push_back(current);
            current.text.clear();
            current.is_math = !current.is_math;
        } else {
            current.text += c;
        }
    }
    out.push_back(std::move(current));
    return out;
}

Layout shaped_text_layout(const FontData& face, std::span<const FontData> fallbacks, float size,
                          std::string_view text) {
    std::vector<GlyphRun> runs = quenlark_text::shape_with_fallback(face, fallbacks, size, text);
    Layout box;
    float width = -0.0f;
    for (const auto& run : runs) {
        float run_width = -0.0f;
        for (const auto& g : run.glyphs) run_width = run_width + g.advance;
        width = width + run_width;
        // Vertical metrics come from each run's own font, so a fallback font with a taller ascent
        // raises the whole box.
        const auto m = quenlark_text::font_vmetrics(run.font, size);
        box.ascent = max_ignoring_nan(box.ascent, m.ascent);
        box.depth = max_ignoring_nan(box.depth, m.descent);
    }
    box.width = width;
    for (auto& run : runs) box.draws.push_back(DrawGlyphs{std::move(run), 0.0f, 0.0f, {}});
    return box;
}

namespace {

Layout math_piece(const MathFont& math, const MathFont* fallback, const FontSet& fonts, std::string_view text,
                  float size, std::vector<std::string>* unknown) {
    Engine engine(math, fallback, fonts, text);
    // The whole segment is parsed at level 0 in text style (not display) with the default font
    // style, then joined with spacing.
    Layout box = engine.assemble(engine.parse_items(0, engine.length(), FontStyle::Default, 0, false, size), 0, size);
    if (unknown != nullptr) unknown->insert(unknown->end(), engine.unknown().begin(), engine.unknown().end());
    return box;
}

// STIX Two Math under the "sans" set, when it parses.
std::optional<MathFont> fallback_math_face(const FontSet& fonts) {
    if (fonts.stix_fallback == nullptr) return std::nullopt;
    MathFont f(*fonts.stix_fallback);
    if (!f.parsed()) return std::nullopt;
    return f;
}

const FontData& plain_face(const FontSet& fonts) {
    // Four faces indexed as 2 × bold + italic: 0 regular, 1 italic, 2 bold, 3 bold italic.
    return *fonts.faces[2 * (fonts.bold ? 1 : 0) + (fonts.italic ? 1 : 0)];
}

}  // namespace

Layout build_layout(const FontSet& fonts, std::string_view text, float size) {
    const FontData& face = plain_face(fonts);
    const MathFont math(*fonts.math);
    // With a math font that does not parse, the dollar signs are shaped as ordinary text.
    if (text.find('$') == std::string_view::npos || !math.parsed()) {
        return shaped_text_layout(face, fonts.fallback, size, text);
    }
    const auto segments = split_segments(text);
    const std::optional<MathFont> stix = fallback_math_face(fonts);
    const MathFont* fallback = stix ? &*stix : nullptr;

    std::vector<Layout> pieces;
    for (const auto& seg : segments) {
        // Empty segments, such as the math segment between the two signs of "$$", add no piece.
        if (seg.text.empty()) continue;
        pieces.push_back(seg.is_math ? math_piece(math, fallback, fonts, seg.text, size, nullptr)
                                     : shaped_text_layout(face, fonts.fallback, size, seg.text));
    }
    // A lone piece is returned as it is, without going through Hbuild.
    if (pieces.size() == 1) return std::move(pieces.front());
    Hbuild h;
    float x = 0.0f;
    for (auto& piece : pieces) {
        const float w = piece.width;
        // Pieces sit left to right, each at the summed width of those before it.
        h.append(std::move(piece), x);
        x = x + w;
    }
    return std::move(h).finish(x);
}

std::vector<std::string> unknown_commands(const FontSet& fonts, std::string_view text, float size) {
    std::vector<std::string> names;
    const MathFont math(*fonts.math);
    // The same gate as build_layout; plain text yields an empty list.
    if (!math.parsed() || text.find('$') == std::string_view::npos) return names;
    const std::optional<MathFont> stix = fallback_math_face(fonts);
    for (const auto& seg : split_segments(text)) {
        if (!seg.is_math || seg.text.empty()) continue;
        math_piece(math, stix ? &*stix : nullptr, fonts, seg.text, size, &names);
    }
    return names;
}

}  // namespace quenlark_math::layout

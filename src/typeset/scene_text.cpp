/*
 * Backs the scene text calls. Each call resolves the font selector to a face, then shapes,
 * measures or checks coverage. Drawing shapes with the fallback faces, measuring uses the selected
 * face alone, and the coverage check asks the fallbacks only about characters the selected face
 * lacks.
 */
#include "typeset/scene_text.h"

#include <algorithm>

#include "fonts/body_fonts.h"
#include "fonts/fallback_faces.h"
#include "text/shape.h"

namespace quenlark::typeset {

using quenlark::fonts::fallback_faces;
using quenlark::fonts::font_for_kind;

quenlark_core::TextNode make_text_node(double x, double y, std::string_view text, float size,
                                       quenlark_core::Color color, std::string_view font) {
    const quenlark_core::FontData primary = font_for_kind(font);
    const auto fallbacks = fallback_faces();
    quenlark_core::TextNode node;
    node.x = x;
    node.y = y;
    node.color = color;
    node.runs = quenlark_text::shape_with_fallback(primary, fallbacks, size, text);
    return node;
}

float measure_text(std::string_view text, float size, std::string_view font) {
    // The face alone, without fallbacks, but cut into pieces by direction and script like drawn text.
    return quenlark_text::line_advance(font_for_kind(font), text, size);
}

std::vector<char32_t> uncovered_chars(std::string_view text, std::string_view font) {
    const quenlark_core::FontData face = font_for_kind(font);
    std::vector<char32_t> missing = quenlark_text::missing_glyphs(face, text);
    // Returning early here means the fallback list is never fetched when the face covers every
    // character.
    if (missing.empty()) return missing;
    const auto fallbacks = fallback_faces();
    // Only characters that no fallback covers are kept, in the order missing_glyphs gave them.
    std::erase_if(missing, [&](char32_t c) {
        return std::any_of(fallbacks.begin(), fallbacks.end(),
                           [&](const quenlark_core::FontData& f) { return quenlark_text::face_covers(f, c); });
    });
    return missing;
}

}  // namespace quenlark::typeset

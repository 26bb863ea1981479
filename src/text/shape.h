// Text shaping on HarfBuzz: one string in one face, and a string split into runs over a chain of fallback
// faces. These are the only producers of multi-glyph runs; every renderer draws the runs as filled here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace quenlark_text {

using quenlark_core::FontData;
using quenlark_core::GlyphRun;

// Shapes `text` in `font` at `size` points as one run; the pen starts at (0, 0). Clusters are UTF-8 byte
// offsets into the text. Script and direction are guessed from the text; the run records the direction.
// Throws the internal error "invalid font data" when the face cannot be opened.
GlyphRun shape_text(const FontData& font, std::string_view text, float size);

// Shapes a line of text: cuts it into pieces of one bidi level and one script (itemize), each shaped in its
// own direction and script, and each piece into runs by the first face that covers each character (primary,
// then the fallbacks in order). The runs stand in visual order on one pen that runs left to right across the
// line, and are listed in text order; each run's glyphs are in visual order and its clusters are byte offsets
// into its own text. Never empty.
std::vector<GlyphRun> shape_with_fallback(const FontData& primary, std::span<const FontData> fallbacks, float size,
                                          std::string_view text);

// The sum of the glyph advances of `text` shaped as shape_with_fallback shapes it in `font` alone, run by
// run in the order listed (f32, from -0.0; -0.0 for an empty text). A text of one direction and one script
// is measured without making its run.
float line_advance(const FontData& font, std::string_view text, float size);

// The distinct characters of `text` (first-appearance order) that the face's Unicode character map lacks;
// white space and control characters never count. An unusable face lacks everything. Never fails.
std::vector<char32_t> missing_glyphs(std::span<const std::uint8_t> bytes, std::uint32_t index, std::string_view text);
std::vector<char32_t> missing_glyphs(const FontData& font, std::string_view text);

// Whether the face's Unicode character map covers c (what missing_glyphs of the one-character text tells
// for any c that is neither white space nor a control). An unusable face covers nothing.
bool face_covers(const FontData& font, char32_t c);

}  // namespace quenlark_text

// One-glyph runs and boxes.
#pragma once

#include <cstdint>

#include "math/layout.h"
#include "math/math_font.h"

namespace quenlark_math::layout {

// A run of one glyph at the origin whose text is c, sharing the font's bytes.
GlyphRun single_glyph_run(const FontData& font, std::uint16_t glyph, float advance, float size, char32_t c);

// Advance, ascent and depth of a glyph of `face` at `size` (bounds from the outline; none gives 0).
struct GlyphMetrics {
    float advance = 0.0f;
    float ascent = 0.0f;
    float depth = 0.0f;
    float x_max = 0.0f;  // points
};
GlyphMetrics glyph_metrics(const MathFont& face, std::uint16_t glyph, float size);

// The face that draws c: the math font, or the fallback when only the fallback maps it.
const MathFont& face_for(const MathFont& math, const MathFont* fallback, char32_t c);

// Top and bottom of a glyph's outline in points, y up (both 0 without an outline).
struct VerticalExtent {
    float top = 0.0f;
    float bottom = 0.0f;
};
VerticalExtent vertical_extent(const MathFont& face, std::uint16_t glyph, float size);

}  // namespace quenlark_math::layout

// A sign grown to a height: the base glyph, the first vertical variant that reaches the height, or, when
// no variant does, the glyph assembly of its construction (else the last variant). Delimiters, large
// operators and radical signs grow this way.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "math/layout.h"
#include "math/math_font.h"

namespace quenlark_math::layout {

struct SignPart {
    std::uint16_t glyph = 0;
    float rise = 0.0f;  // points, y up: where the part's glyph origin lies above the sign's origin
};

struct GrownSign {
    const MathFont* face = nullptr;
    std::uint16_t base = 0;
    std::uint16_t glyph = 0;      // the glyph drawn when the sign is not assembled
    std::vector<SignPart> parts;  // the assembly's parts, bottom to top; empty when a single glyph serves
    float top = 0.0f;             // ink extent in points, y up from the sign's origin
    float bottom = 0.0f;
    float advance = 0.0f;
    float italic = 0.0f;  // MATH italics correction of the glyph or of the assembly

    bool assembled() const { return !parts.empty(); }
    bool is_base() const { return !assembled() && glyph == base; }
};

// Grows `base` of `face` to `target` points at `size`; without a target the base glyph itself.
GrownSign grow_sign(const MathFont& face, std::uint16_t base, float size, std::optional<float> target);

// The sign as one outline with its origin at (ox, oy) in y-down box coordinates: the glyph's outline, or
// the assembly's parts joined into one path. Its contours all turn the way the font's do, so that filled
// under the non-zero rule the parts' overlaps are filled once.
BezierPath sign_outline(const GrownSign& sign, float size, double ox, double oy);

// Appends the closed rectangle from (x0, y0) to (x1, y1) to `path`, turning the way the path's contours
// turn (as a whole), so that under the non-zero rule their overlap is filled once rather than left empty.
void append_rect_turning_with(BezierPath& path, float x0, float y0, float x1, float y1);

}  // namespace quenlark_math::layout

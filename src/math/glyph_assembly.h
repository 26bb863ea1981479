// Laying out a glyph assembly of the MATH table at a requested size: extenders repeated as often as needed,
// each joint overlapped by no more than the connectors of the two parts it joins allow and, where they allow
// it, at least the font's MinConnectorOverlap, so that the assembly is exactly as long as asked where its
// parts allow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "math/math_font.h"

namespace quenlark_math {

// No assembly is laid out with more parts than this. Material set at its own size never needs so many (in
// the fonts carried here 1024 parts reach over 500 em, a matrix of several hundred rows), but a delimiter
// of a tiny size around scripts floored at 4 points asks for any number, each part drawn as an outline: a
// formula of a thousand characters made of such delimiters would take gigabytes. An assembly that meets
// the cap is laid out with it and stays short of the target.
inline constexpr std::size_t kMaxAssemblyParts = 1024;

struct PlacedPart {
    std::uint16_t glyph = 0;
    float offset = 0.0f;   // points from the start of the assembly to the start of the part
    float advance = 0.0f;  // the part's full advance in points
};

struct AssemblyLayout {
    std::vector<PlacedPart> parts;  // in the assembly's order (bottom to top)
    std::vector<float> overlaps;    // points shared by parts i and i + 1, one per joint
    float length = 0.0f;            // points from the start of the first part to the end of the last
};

// Lays out `assembly` (font units, scaled to points by `scale`) to reach `target` points, with at least
// `min_overlap` font units at every joint whose connectors allow that much. Nothing when the target is not
// finite or the assembly cannot reach it (no extender, or extenders that do not outgrow their overlap).
std::optional<AssemblyLayout> lay_out_assembly(const GlyphAssembly& assembly, float scale, float min_overlap,
                                               float target);

}  // namespace quenlark_math

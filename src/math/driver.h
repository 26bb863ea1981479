// The math layout driver: a string of plain text and dollar-delimited math becomes one box.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "math/layout.h"

namespace quenlark_math::layout {

struct Segment {
    bool is_math = false;
    std::string text;
};

// Cuts at unescaped dollar signs; always one segment more than there are such signs, starting with plain.
std::vector<Segment> split_segments(std::string_view text);

// Plain text shaped in `face` with the fallback faces, as a box of glyph runs.
Layout shaped_text_layout(const FontData& face, std::span<const FontData> fallbacks, float size, std::string_view text);

Layout build_layout(const FontSet& fonts, std::string_view text, float size);

// The unknown commands of every math segment, in order of appearance, without their backslash.
std::vector<std::string> unknown_commands(const FontSet& fonts, std::string_view text, float size);

}  // namespace quenlark_math::layout

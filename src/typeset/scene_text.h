// The work of the Scene text methods, apart from argument conversion.
#pragma once

#include <string_view>
#include <vector>

#include "core/scene.h"

namespace quenlark::typeset {

// The text shaped in the selected face with the fallback faces, as one text node at (x, y).
quenlark_core::TextNode make_text_node(double x, double y, std::string_view text, float size,
                                       quenlark_core::Color color, std::string_view font);

// Sum of the advances of the text shaped in the selected face alone (f32, from -0.0).
float measure_text(std::string_view text, float size, std::string_view font);

// Characters that neither the selected face nor any fallback face covers, first appearance first.
std::vector<char32_t> uncovered_chars(std::string_view text, std::string_view font);

}  // namespace quenlark::typeset

// The work of the Scene math methods, apart from argument conversion: the call's faces gathered from the
// module's font caches and handed to the math layout driver.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"
#include "math/layout.h"

namespace quenlark::typeset {

// The laid-out box of a string of plain text and dollar-delimited math.
quenlark_math::layout::Layout math_layout(std::string_view text, float size, std::string_view font);

// One node per drawing instruction of the laid-out text, with its origin at (x, y).
std::vector<quenlark_core::Node> math_nodes(double x, double y, std::string_view text, float size,
                                            quenlark_core::Color color, std::string_view font);

std::vector<std::string> math_unknown_commands(std::string_view text, float size, std::string_view font);

}  // namespace quenlark::typeset

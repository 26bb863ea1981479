// The colour argument of the math colour commands: "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" (the "#"
// optional, surrounding white space ignored).
#pragma once

#include <optional>
#include <string_view>

#include "math/layout.h"

namespace quenlark_math::layout {

std::optional<Color> parse_hex_color(std::u32string_view text);

}  // namespace quenlark_math::layout

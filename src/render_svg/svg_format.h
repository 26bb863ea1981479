// The number and colour spellings of the SVG document.
#pragma once

#include <string>

#include "core/scene.h"

namespace quenlark::svg {

// Three decimals, correctly rounded, ties to even; NaN, inf, -inf spelt out.
void append_f3(std::string& out, double v);
// "#rrggbb", lower-case; alpha is never part of it.
void append_color(std::string& out, quenlark_core::Color c);
// The alpha as an opacity: three decimals of a / 255.
void append_opacity(std::string& out, quenlark_core::Color c);

}  // namespace quenlark::svg

// Colour-vision deficiency: simulation after Machado, Oliveira and Fernandes (2009) at severity 1.0.
#pragma once

#include <optional>
#include <string_view>

#include "color/rgb.h"

namespace quenlark_color::cvd {

enum class CvdKind { Protanopia = 0, Deuteranopia = 1, Tritanopia = 2 };

// "protanopia", "deuteranopia" or "tritanopia", exactly; anything else has no kind.
std::optional<CvdKind> parse_kind(std::string_view name);

// How the colour looks to a viewer with the deficiency: the kind's matrix applied in linear light.
Rgb simulate(Rgb rgb, CvdKind kind);

}  // namespace quenlark_color::cvd

// The fallback faces that shaping tries, in order, for characters the primary face lacks: the math font
// active when the list is built, then the installed faces of ten symbol-rich families.
#pragma once

#include <span>

#include "core/scene.h"

namespace quenlark::fonts {

// Built once per process on the first call; concurrent first callers wait for that build.
std::span<const quenlark_core::FontData> fallback_faces();

// The host families consulted, in order.
std::span<const char* const> fallback_families();

}  // namespace quenlark::fonts

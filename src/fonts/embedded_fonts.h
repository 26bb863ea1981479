// The font files compiled into the module (see fonts/README.md). Views of read-only data that lives as long
// as the process; callers copy what they hand out.
#pragma once

#include <cstdint>
#include <span>

namespace quenlark::fonts::embedded {

using FontFile = std::span<const std::uint8_t>;

FontFile liberation_sans_regular();
FontFile liberation_sans_bold();
FontFile liberation_sans_italic();
FontFile liberation_sans_bold_italic();
FontFile math_symbols();  // reduced DejaVu Sans Book
FontFile fira_math();
FontFile stix_two_math();

}  // namespace quenlark::fonts::embedded

/*
 * Declares the embedded font byte arrays and their sizes with C linkage, and wraps each pair in an
 * accessor that returns a span over it.
 */
#include "fonts/embedded_fonts.h"

// extern "C" keeps the names unmangled, so name_data and name_size refer to the plain symbols of
// those names.
#define QUENLARK_EMBEDDED(name)                        \
    extern "C" const std::uint8_t name##_data[];       \
    extern "C" const std::uint64_t name##_size;

QUENLARK_EMBEDDED(quenlark_font_liberation_regular)
QUENLARK_EMBEDDED(quenlark_font_liberation_bold)
QUENLARK_EMBEDDED(quenlark_font_liberation_italic)
QUENLARK_EMBEDDED(quenlark_font_liberation_bold_italic)
QUENLARK_EMBEDDED(quenlark_font_symbols)
QUENLARK_EMBEDDED(quenlark_font_fira_math)
QUENLARK_EMBEDDED(quenlark_font_stix_math)

#undef QUENLARK_EMBEDDED

namespace quenlark::fonts::embedded {

// The 64-bit size is cast to std::size_t to build the span.
#define QUENLARK_VIEW(fn, name) \
    FontFile fn() { return {name##_data, static_cast<std::size_t>(name##_size)}; }

QUENLARK_VIEW(liberation_sans_regular, quenlark_font_liberation_regular)
QUENLARK_VIEW(liberation_sans_bold, quenlark_font_liberation_bold)
QUENLARK_VIEW(liberation_sans_italic, quenlark_font_liberation_italic)
QUENLARK_VIEW(liberation_sans_bold_italic, quenlark_font_liberation_bold_italic)
QUENLARK_VIEW(math_symbols, quenlark_font_symbols)
QUENLARK_VIEW(fira_math, quenlark_font_fira_math)
QUENLARK_VIEW(stix_two_math, quenlark_font_stix_math)

#undef QUENLARK_VIEW

}  // namespace quenlark::fonts::embedded

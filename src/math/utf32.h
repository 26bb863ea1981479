// Segment text is held as Unicode scalar values; names and runs go back to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace quenlark_math {

// White space of a math list, skipped wherever a space is: tab, line feed, carriage return and the space
// separators (general category Zs).
inline bool is_math_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0D:
        case 0x20:
        case 0xA0:
        case 0x1680:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

inline std::string to_utf8(std::u32string_view s) {
    std::string out;
    char buf[4];
    for (const char32_t c : s) out += quenlark_text::encode_utf8(c, buf);
    return out;
}

}  // namespace quenlark_math

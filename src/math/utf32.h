// Segment text is held as Unicode scalar values; names and runs go back to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace quenlark_math {

inline std::string to_utf8(std::u32string_view s) {
    std::string out;
    char buf[4];
    for (const char32_t c : s) out += quenlark_text::encode_utf8(c, buf);
    return out;
}

}  // namespace quenlark_math

#include "text/quoted_literal.h"

#include <cstdio>

#include "text/utf8.h"

namespace quenlark_text {

namespace {

// Characters written as \u{..} in quoted names besides the controls: invisible format characters and line
// or paragraph separators, which would otherwise vanish from the message.
bool is_unprintable(char32_t c) {
    return is_control(c) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string quoted_literal(std::string_view s) {
    std::string out = "\"";
    for_each_char(s, [&](const Utf8Char& ch) {
        switch (ch.c) {
            case '"': out += "\\\""; return;
            case '\\': out += "\\\\"; return;
            case '\t': out += "\\t"; return;
            case '\r': out += "\\r"; return;
            case '\n': out += "\\n"; return;
            case 0: out += "\\0"; return;
            default: break;
        }
        if (is_unprintable(ch.c)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(ch.c));
            out += hex;
        } else {
            out.append(s.substr(ch.offset, ch.length));
        }
    });
    out += '"';
    return out;
}

}  // namespace quenlark_text

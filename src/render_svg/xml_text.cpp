#include "render_svg/xml_text.h"

#include "text/utf8.h"

namespace quenlark::svg {

namespace {

bool allowed_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) {
    quenlark_text::for_each_char(text, [&](const quenlark_text::Utf8Char& ch) {
        switch (ch.c) {
            case '"': out += "&quot;"; return;
            case '&': out += "&amp;"; return;
            case '<': out += "&lt;"; return;
            case '>': out += "&gt;"; return;
            default: break;
        }
        // A decoded U+FFFD may stand for a malformed byte: write the character, never the raw bytes.
        if (ch.c == 0xFFFD || !allowed_in_xml(ch.c)) {
            out += "\xEF\xBF\xBD";
            return;
        }
        out.append(text.substr(ch.offset, ch.length));
    });
}

}  // namespace quenlark::svg

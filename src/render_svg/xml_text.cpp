#include "render_svg/xml_text.h"

#include "text/utf8.h"
#include "text/xml_char.h"

namespace quenlark::svg {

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
        if (ch.c == 0xFFFD || !quenlark_text::is_xml_char(ch.c)) {
            out += "\xEF\xBF\xBD";
            return;
        }
        out.append(text.substr(ch.offset, ch.length));
    });
}

}  // namespace quenlark::svg

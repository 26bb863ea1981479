/*
 * Writes PDF tokens into content and object text: plain-notation numbers, names with #xx escapes,
 * four-digit hex glyph codes, and text strings as hexadecimal UTF-16BE behind a byte-order mark.
 */
#include "render_pdf/pdf_syntax.h"

#include <cmath>

#include "common/format_number.h"
#include "text/utf8.h"

namespace quenlark::pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// A byte stands in a name as itself only when it is printable ASCII and neither a PDF delimiter
// nor '#'. Anything else is escaped.
bool is_regular_name_byte(unsigned char c) {
    if (c <= 0x20 || c >= 0x7f) return false;
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        case '#':
            return false;
        default:
            return true;
    }
}

}  // namespace

void append_number(std::string& out, float value) {
    if (!std::isfinite(value)) value = 0.0f;
    if (value == 0.0f) value = 0.0f;  // no "-0"
    quenlark::append_shortest(out, value);
    // Readers take a number without a point as an integer and refuse integers beyond 32 bits.
    if (std::fabs(value) > 2147483647.0f) out += ".0";
}

void append_operand(std::string& out, float value) {
    out.push_back(' ');
    append_number(out, value);
}

void append_name(std::string& out, std::string_view name) {
    out.push_back('/');
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_regular_name_byte(c)) {
            out.push_back(ch);
        } else {
            // For example, a space (0x20) becomes "#20" and '#' itself becomes "#23".
            out.push_back('#');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

void append_hex16(std::string& out, unsigned value) {
    // Only the low 16 bits are written, most significant digit first: 0x3A becomes "003A".
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 15]);
}

void append_utf16_hex(std::string& out, char32_t c) {
    // Values beyond U+10FFFF and lone surrogates have no UTF-16 form, so they are written as
    // U+FFFD.
    if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
    if (c < 0x10000) {
        append_hex16(out, static_cast<unsigned>(c));
        return;
    }
    // For example, U+1F600 gives v = 0xF600, a high unit of D800 + 0x3D = D83D and a low unit of
    // DC00 + 0x200 = DE00.
    const char32_t v = c - 0x10000;
    append_hex16(out, static_cast<unsigned>(0xD800 + (v >> 10)));
    append_hex16(out, static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
}

void append_text_string(std::string& out, std::string_view utf8) {
    out += "<FEFF";
    quenlark_text::for_each_char(utf8, [&](const quenlark_text::Utf8Char& ch) { append_utf16_hex(out, ch.c); });
    out.push_back('>');
}

}  // namespace quenlark::pdf

// Walking UTF-8 text by Unicode scalar value with byte offsets, and the character classes that shaping and
// coverage reports skip.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlark_text {

struct Utf8Char {
    char32_t c;
    std::size_t offset;  // byte offset of the first byte
    std::size_t length;  // bytes taken
};

// Decodes the character starting at `offset`. A malformed sequence yields U+FFFD for one byte, so the walk
// always advances.
Utf8Char decode_utf8_at(std::string_view text, std::size_t offset);

// Calls f(Utf8Char) for each character in order.
template <class F>
void for_each_char(std::string_view text, F&& f) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char ch = decode_utf8_at(text, at);
        f(ch);
        at += ch.length;
    }
}

// The UTF-8 form of one scalar value, written into buf.
std::string_view encode_utf8(char32_t c, char (&buf)[4]);

// The Unicode White_Space property.
bool is_white_space(char32_t c);
// C0 and C1 controls and DEL.
bool is_control(char32_t c);
inline bool is_space_or_control(char32_t c) { return is_white_space(c) || is_control(c); }
// The Unicode Default_Ignorable_Code_Point property as the shaper applies it: joiners, bidi controls,
// variation selectors and the like, which draw nothing. The Hangul fillers and the shorthand format
// controls are left out, since fonts draw them as ordinary glyphs.
bool is_default_ignorable(char32_t c);

}  // namespace quenlark_text

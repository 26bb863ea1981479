/*
 * Decodes and encodes UTF-8 one scalar value at a time, and classifies code points as white space,
 * controls or default-ignorables. Decoding never fails: a sequence that is malformed, truncated,
 * overlong or encodes a surrogate becomes U+FFFD spanning a single byte, so a walk resumes at the
 * very next byte.
 */
#include "text/utf8.h"

namespace quenlark_text {

Utf8Char decode_utf8_at(std::string_view text, std::size_t offset) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(offset);
    if (b0 < 0x80) return {b0, offset, 1};
    std::size_t len;
    char32_t c;
    char32_t min;
    // The lead byte's high bits fix the length, and min is the smallest value that length may
    // encode. For example, E0 80 80 decodes to 0, which is below 0x800, so it is rejected as
    // overlong.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (10xxxxxx), or a lead byte of F8 or above, cannot start a sequence.
        return {0xFFFD, offset, 1};
    }
    // This catches a sequence cut off by the end of the text.
    if (text.size() - offset < len) return {0xFFFD, offset, 1};
    for (std::size_t i = 1; i < len; ++i) {
        const unsigned char b = byte(offset + i);
        if ((b & 0xC0) != 0x80) return {0xFFFD, offset, 1};
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0xFFFD, offset, 1};
    return {c, offset, len};
}

// Picks the shortest form from c's magnitude: U+00E9 is below 0x800, giving 0xC0|3 = C3 and then
// 0x80|0x29 = A9.
std::string_view encode_utf8(char32_t c, char (&buf)[4]) {
    if (c < 0x80) {
        buf[0] = static_cast<char>(c);
        return {buf, 1};
    }
    if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        return {buf, 2};
    }
    if (c < 0x10000) {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        return {buf, 3};
    }
    buf[0] = static_cast<char>(0xF0 | (c >> 18));
    buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (c & 0x3F));
    return {buf, 4};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_default_ignorable(char32_t c) {
    // The test is split at U+2000 so that characters below it only check the short first list.
    if (c < 0x2000) {
        return c == 0xAD || c == 0x34F || c == 0x61C || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F);
    }
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace quenlark_text

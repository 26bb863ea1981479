// The characters an XML 1.0 document can carry at all: tab, line feed, carriage return and the Unicode
// scalar values outside the C0 controls, the surrogates, U+FFFE and U+FFFF.
#pragma once

namespace quenlark_text {

constexpr bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace quenlark_text

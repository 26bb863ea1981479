// PDF tokens written into object and content text: numbers, names and text strings.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::pdf {

// A real in plain notation (PDF has no exponent form), shortest for the float. A non-finite value would
// make the file unreadable and is written as 0.
void append_number(std::string& out, float value);
// " " followed by the number: operands are separated by single spaces.
void append_operand(std::string& out, float value);

// A name object ("/Name"), bytes outside the regular characters written as #xx.
void append_name(std::string& out, std::string_view name);

// A text string from UTF-8: hexadecimal UTF-16BE with a byte-order mark, so any text and any byte of it
// stays inside the string whatever its value. Malformed UTF-8 reads as U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);

// UTF-16BE code units of one scalar value, as hexadecimal digits (4 or 8).
void append_utf16_hex(std::string& out, char32_t c);

// Four hexadecimal digits of a 16-bit value (glyph codes of the Identity encoding).
void append_hex16(std::string& out, unsigned value);

}  // namespace quenlark::pdf

// Math alphabets: where a character of a style lives in Unicode, and which characters the "sans" font set
// takes from the body faces.
#pragma once

#include "math/layout.h"

namespace quenlark_math::layout {

// Latin and Greek letters, including the six Greek variant forms.
bool is_math_letter(char32_t c);
bool in_body_set(char32_t c);

// The code point of c in the style's alphabet (unchanged where the style has none).
char32_t styled_char(char32_t c, FontStyle style);

struct CharPlacement {
    char32_t code_point;
    bool symbol_first;  // try the math symbol face before the math font
};
CharPlacement char_placement(char32_t c, FontStyle style);

}  // namespace quenlark_math::layout

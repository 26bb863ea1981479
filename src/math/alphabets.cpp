/*
 * Maps a character and a FontStyle to a code point in a styled Unicode math alphabet. alphabet_of
 * gives each style the first code point of its capital, small and digit runs, plus a list of
 * exceptions. styled_char tries the italic special cases, then the exceptions, then an offset into
 * a run, and returns the character unchanged when none applies. char_placement builds on
 * styled_char; is_math_letter and in_body_set classify characters by fixed ranges and a symbol
 * list.
 */
#include "math/alphabets.h"

#include <span>

#include "math/tables.h"

namespace quenlark_math::layout {
namespace {

bool is_latin(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// A run start of 0 leaves that run's characters unchanged. holes lists characters whose code point
// lies outside the run.
struct Alphabet {
    char32_t capitals;  // 0: unchanged
    char32_t smalls;
    char32_t digits;
    std::span<const tables::Hole> holes;
};

Alphabet alphabet_of(FontStyle style) {
    switch (style) {
        case FontStyle::Default:
        case FontStyle::It: return {0x1D434, 0x1D44E, 0, {}};
        case FontStyle::Rm: return {0, 0, 0, {}};
        case FontStyle::Bf: return {0x1D400, 0x1D41A, 0x1D7CE, {}};
        case FontStyle::BfIt: return {0x1D468, 0x1D482, 0, {}};
        case FontStyle::Bb: return {0x1D538, 0x1D552, 0x1D7D8, tables::bb_exc};
        case FontStyle::Cal: return {0x1D49C, 0x1D4B6, 0, tables::script_exc};
        case FontStyle::Frak: return {0x1D504, 0x1D51E, 0, tables::fraktur_exc};
        case FontStyle::Sf: return {0x1D5A0, 0x1D5BA, 0x1D7E2, {}};
        case FontStyle::SfBf: return {0x1D5D4, 0x1D5EE, 0x1D7EC, {}};
        case FontStyle::Tt: return {0x1D670, 0x1D68A, 0x1D7F6, {}};
    }
    return {0, 0, 0, {}};
}

}  // namespace

bool is_math_letter(char32_t c) {
    return is_latin(c) || (c >= 0x391 && c <= 0x3A9) || (c >= 0x3B1 && c <= 0x3C9) || c == 0x3D1 || c == 0x3D5 ||
           c == 0x3D6 || c == 0x3F0 || c == 0x3F1 || c == 0x3F5;
}

bool in_body_set(char32_t c) {
    static constexpr char32_t kSymbols[] = {
        0x21,   0x25,   0x27,   0x28,   0x29,   0x2B,   0x2C,   0x2E,   0x2F,   0x3A,   0x3B,   0x3C,   0x3D,
        0x3E,   0x3F,   0x5B,   0x5C,   0x5D,   0x7C,   0xAC,   0xB0,   0xB1,   0xB7,   0xD7,   0xF7,   0x2026,
        0x2032, 0x2033, 0x2190, 0x2192, 0x2194, 0x2202, 0x2212, 0x221E, 0x2248, 0x2260, 0x2261, 0x2264, 0x2265,
    };
    if (is_math_letter(c) || (c >= U'0' && c <= U'9')) return true;
    for (const char32_t s : kSymbols) {
        if (s == c) return true;
    }
    return false;
}

char32_t styled_char(char32_t c, FontStyle style) {
    const Alphabet a = alphabet_of(style);
    // In the default and italic styles lowercase Greek is shifted too, so 0x3B2 becomes 0x1D6FC +
    // 1. Capital Greek is not shifted.
    if (style == FontStyle::Default || style == FontStyle::It) {
        if (c == U'h') return 0x210E;
        if (c >= 0x3B1 && c <= 0x3C9) return 0x1D6FC + (c - 0x3B1);
    }
    // Exceptions are checked first, so they override the run offsets below.
    for (const auto& hole : a.holes) {
        if (hole.c == c) return hole.code_point;
    }
    // For example, bold 'C' gives 0x1D400 + 2.
    if (a.capitals != 0 && c >= U'A' && c <= U'Z') return a.capitals + (c - U'A');
    if (a.smalls != 0 && c >= U'a' && c <= U'z') return a.smalls + (c - U'a');
    if (a.digits != 0 && c >= U'0' && c <= U'9') return a.digits + (c - U'0');
    return c;
}

CharPlacement char_placement(char32_t c, FontStyle style) {
    const char32_t p = styled_char(c, style);
    // True only for an unchanged character that is not a letter: '+' in any style, or '3' in
    // italic, whose digit run is 0. It is false for '3' in bold.
    return {p, p == c && !is_math_letter(c)};
}

}  // namespace quenlark_math::layout

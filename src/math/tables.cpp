/*
 * Looks up a delimiter name in a fixed list by exact match. Single-character names map to that
 * character, and word names such as "lbrace" map to their code point.
 */
#include "math/tables.h"

namespace quenlark_math::tables {

std::optional<char32_t> delimiter(std::string_view name) {
    struct Entry {
        std::string_view name;
        char32_t c;
    };
    static constexpr Entry kDelimiters[] = {
        {"(", U'('},           {")", U')'},           {".", U'.'},          {"/", U'/'},
        {"[", U'['},           {"]", U']'},           {"{", U'{'},          {"|", U'|'},
        {"}", U'}'},           {"vert", 0x7C},        {"Vert", 0x2016},     {"lbrace", 0x7B},
        {"rbrace", 0x7D},      {"langle", 0x27E8},    {"rangle", 0x27E9},   {"lceil", 0x2308},
        {"rceil", 0x2309},     {"lfloor", 0x230A},    {"rfloor", 0x230B},   {"uparrow", 0x2191},
        {"downarrow", 0x2193}, {"backslash", 0x5C},
    };
    // The scan is linear and returns the first exact match, or nothing for an unknown name.
    for (const auto& e : kDelimiters) {
        if (e.name == name) return e.c;
    }
    return std::nullopt;
}

}  // namespace quenlark_math::tables

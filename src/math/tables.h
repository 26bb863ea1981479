// Fixed character tables of the math engine: the letters that Unicode's math alphabets leave as holes,
// and the names of delimiters.
#pragma once

#include <optional>
#include <string_view>

namespace quenlark_math::tables {

struct Hole {
    char32_t c;
    char32_t code_point;
};

inline constexpr Hole bb_exc[] = {{U'C', 0x2102}, {U'H', 0x210D}, {U'N', 0x2115}, {U'P', 0x2119},
                                  {U'Q', 0x211A}, {U'R', 0x211D}, {U'Z', 0x2124}};
inline constexpr Hole script_exc[] = {{U'B', 0x212C}, {U'E', 0x2130}, {U'F', 0x2131}, {U'H', 0x210B},
                                      {U'I', 0x2110}, {U'L', 0x2112}, {U'M', 0x2133}, {U'R', 0x211B},
                                      {U'e', 0x212F}, {U'g', 0x210A}, {U'o', 0x2134}};
inline constexpr Hole fraktur_exc[] = {{U'C', 0x212D}, {U'H', 0x210C}, {U'I', 0x2111}, {U'R', 0x211C},
                                       {U'Z', 0x2128}};

// The code point a delimiter name stands for ("(" or "lbrace", ...), or nothing.
std::optional<char32_t> delimiter(std::string_view name);

}  // namespace quenlark_math::tables

// The CSS Fonts Level 3 font-matching step over the faces of one family: stretch first, then style, then
// weight; among equally good faces the first one wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quenlark::fonts {

enum class FontStyle : std::uint8_t { Normal, Italic, Oblique };

// Stretch 1 (ultra-condensed) to 9 (ultra-expanded), 5 normal; weight 1-1000.
struct FaceTraits {
    std::uint16_t weight = 400;
    std::uint16_t stretch = 5;
    FontStyle style = FontStyle::Normal;
};

inline constexpr std::uint16_t kStretchNormal = 5;

// Index of the best candidate for `wanted`, or nullopt when there are none.
std::optional<std::size_t> css_best_match(std::span<const FaceTraits> candidates, FaceTraits wanted);

}  // namespace quenlark::fonts

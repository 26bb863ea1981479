// What each glyph of a cluster draws, as the font's Unicode map names it. A reader that ignores ActualText
// gets a glyph's text from that map alone, wherever the glyph appears, so a glyph is named by the
// character(s) it draws, not by its place in the cluster.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::pdf {

// A face's characters as its shaper sees them.
class FaceCharacters {
public:
    virtual ~FaceCharacters() = default;
    // The glyph the character map gives c (never glyph 0), or nullopt.
    virtual std::optional<std::uint16_t> glyph_of(char32_t c) = 0;
    // The characters the character map gives this glyph, ascending.
    virtual std::span<const char32_t> characters_of(std::uint16_t glyph) = 0;
    // The glyphs the face shapes c into when c stands alone.
    virtual std::span<const std::uint16_t> glyphs_alone(char32_t c) = 0;
};

// The characters of `text` that name glyphs: all but the default-ignorable ones.
std::string naming_characters(std::string_view text);

// The name (UTF-8, never empty) of each glyph of one cluster. `glyphs` are the cluster's glyph ids in
// reading order, `text` the characters it stands for; `named` tells which glyphs already have a name in the
// font (theirs stays: their names here only decide which characters are taken). Default-ignorable
// characters name nothing. In turn:
//   1. a glyph that is the character-map glyph of a character of the cluster, or of a part of one's
//      canonical decomposition (a split vowel's parts), takes it;
//   2. a glyph that is the character-map glyph of a character whose canonical decomposition is made of
//      characters left (a precomposed letter drawn for a letter and its mark) takes those;
//   3. a glyph the face also makes of a character left when it stands alone, where every glyph it makes of
//      it is some character's own, is named by its own character (the parts of Thai sara am);
//   4. the characters left go, in text order, to the first glyph without a name that is no character's own
//      glyph (a ligature, a contextual form), else to the first without a name;
//   5. a glyph still without one (a glyph the shaper inserts, a second part of a letter) is named by its own
//      character, else by the cluster's characters, else U+FFFD.
// Glyph 0, the missing-glyph box, is always U+FFFD.
std::vector<std::string> cluster_names(std::span<const std::uint16_t> glyphs, std::string_view text,
                                       const std::vector<bool>& named, FaceCharacters& face);

}  // namespace quenlark::pdf

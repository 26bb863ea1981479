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
    // The characters the character map gives this glyph, ascending (valid while the face lives).
    virtual std::span<const char32_t> characters_of(std::uint16_t glyph) = 0;
    // The glyphs the face shapes c into when c stands alone (valid while the face lives).
    virtual std::span<const std::uint16_t> glyphs_alone(char32_t c) = 0;
    // For each glyph of a cluster (ids in reading order), the byte offset in `text` of the first character the
    // shaper made it from, when the face shapes `text` on its own, following each character, into the same
    // glyphs; nullopt otherwise.
    virtual std::optional<std::vector<std::size_t>> sources(std::span<const std::uint16_t> glyphs,
                                                            std::string_view text, bool right_to_left) {
        (void)glyphs, (void)text, (void)right_to_left;
        return std::nullopt;
    }
};

// The characters of `text` that name glyphs: all but the default-ignorable ones.
std::string naming_characters(std::string_view text);

// The longest name a glyph can have, in UTF-16 code units: a ToUnicode destination string holds 512 bytes.
constexpr std::size_t kMaxNameUnits = 256;

// The name (UTF-8) of each glyph of one cluster. `glyphs` are the cluster's glyph ids in
// reading order, `text` the characters it stands for, shaped right to left or not; `named` tells which glyphs
// already have a name in the font (theirs stays: their names here only decide which characters are taken).
// Default-ignorable characters name nothing. In turn:
//   1. a glyph that is the character-map glyph of a character of the cluster, or of a part of one's
//      canonical decomposition (a split vowel's parts), takes it; one that is the character-map glyph of a
//      character's mirror (a bracket in right-to-left text) takes the character and is named by the mirror;
//   2. a glyph that is the character-map glyph of a character whose canonical decomposition is made of
//      characters left (a precomposed letter drawn for a letter and its mark) takes those;
//   3. a glyph the face also makes of a character left when it stands alone, where every glyph it makes of
//      it is some character's own, is named by its own character (the parts of Thai sara am);
//   4. a glyph without a name takes the characters left that the shaper made it from (FaceCharacters::
//      sources): from its first character up to the next glyph's first (a conjunct, a reordered vowel sign,
//      a subjoined letter each get their own characters);
//   5. the characters left go, in text order, to the first glyph without a name that is no character's own
//      glyph (a ligature, a contextual form), else to the first without a name, else join the name of the
//      first glyph named here that is no character's own glyph;
//   6. a glyph still without one (a glyph the shaper inserts, a second part of a letter) is named by its own
//      character, else by the cluster's characters, else U+FFFD.
// So a character is named by one glyph of the cluster, but where rule 6 names a glyph with nothing left.
// Glyph 0, the missing-glyph box, is always U+FFFD. A name longer than kMaxNameUnits (the characters of a
// long cluster) is given as the empty string.
std::vector<std::string> cluster_names(std::span<const std::uint16_t> glyphs, std::string_view text,
                                       const std::vector<bool>& named, FaceCharacters& face,
                                       bool right_to_left = false);

}  // namespace quenlark::pdf

// Bidi and script itemization of one line of text before shaping. A shaper lays out a stretch of text in
// one direction and one script; a line that mixes directions (Hebrew with a Latin word, Arabic with digits)
// or scripts (Latin with Devanagari) is cut into pieces that each are one such stretch, and the pieces are
// placed on the line in the order the Unicode bidirectional algorithm (UAX #9) gives them.
#pragma once

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenlark_text {

// A stretch of the text at one embedding level in one script.
struct TextPiece {
    std::size_t start = 0;  // byte offsets into the whole text
    std::size_t end = 0;
    std::uint8_t level = 0;  // resolved embedding level; odd levels read right to left
    // The script of the piece's characters; HB_SCRIPT_INVALID when the whole text has no character of a
    // script of its own (only punctuation, digits, symbols).
    hb_script_t script = HB_SCRIPT_INVALID;

    bool right_to_left() const { return (level & 1) != 0; }
    bool operator==(const TextPiece&) const = default;
};

// The pieces of `text`, in logical order, covering it without gaps; none for an empty text. The text is one
// paragraph whose direction is that of its first strong character (left to right when it has none), with
// paired brackets resolved as UAX #9 does. The text is cut where the level or the script changes:
// characters of no script of their own (Common, Inherited, Unknown) take the script of the text before them
// (the first ones that of the first character with a script), and a closing bracket that of its opening
// bracket. Characters that the bidi algorithm sets aside (bidi controls, joiners) take the level of the
// character before them, so that they never cut a word.
std::vector<TextPiece> itemize(std::string_view text);

// The indices of the pieces from left to right on the line (rule L2: from the highest level down to the
// lowest odd one, every maximal sequence of pieces at that level or above is reversed). Only levels take
// part: the glyphs inside a piece are already in visual order when it is shaped in its own direction.
std::vector<std::size_t> visual_order(std::span<const TextPiece> pieces);

}  // namespace quenlark_text

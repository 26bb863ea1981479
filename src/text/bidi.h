// The Unicode Bidirectional Algorithm (UAX #9) for one paragraph that is one line: the embedding level of
// every character. Iterative throughout, with memory and time linear in the text, so that no string, however
// deeply it nests embeddings, isolates or brackets, can exhaust the stack of any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quenlark_text {

enum class ParagraphDirection : std::uint8_t {
    Auto,  // that of the first strong character outside isolates, left to right when there is none (P2-P3)
    LeftToRight,
    RightToLeft,
};

struct BidiLevels {
    std::uint8_t paragraph_level = 0;
    std::vector<std::uint8_t> levels;  // one per character
};

// The resolved levels of `text`, a whole paragraph laid out on one line: rules P2-P3, X1-X10 (at most 125
// levels), W1-W7, N0 (bracket pairs, BD16), N1-N2, I1-I2 and L1. A paragraph separator inside the text ends
// every embedding, override and isolate open before it (X8) but not the paragraph. Characters that X9 removes
// (embedding, override and pop controls, boundary neutrals) take the level of the character before them, the
// first ones that of the first other character, so that they never cut a word; when there is no other
// character, the paragraph level. Throws std::bad_alloc when memory runs out and std::length_error for a text
// of 2^32 - 1 characters or more (positions are 32-bit).
BidiLevels bidi_levels(std::span<const char32_t> text, ParagraphDirection direction = ParagraphDirection::Auto);

}  // namespace quenlark_text

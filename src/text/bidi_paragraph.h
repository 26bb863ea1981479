// The working state of the bidirectional algorithm over one paragraph, and its steps in the order they run
// (bidi.cpp calls them). Internal to the bidi code.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "text/bidi_class.h"

namespace quenlark_text::bidi {

inline constexpr std::uint32_t kNone = UINT32_MAX;
inline constexpr std::uint8_t kMaxDepth = 125;  // the deepest embedding level (BD2)

using enum BidiClass;

inline constexpr std::uint32_t kIsolateInitiators = bidi_mask(LRI, RLI, FSI);
inline constexpr std::uint32_t kIsolateFormatters = bidi_mask(LRI, RLI, FSI, PDI);
// The classes that rule X9 takes out of the paragraph: embedding, override and pop controls, boundary neutrals.
inline constexpr std::uint32_t kRemovedByX9 = bidi_mask(LRE, RLE, LRO, RLO, PDF, BN);

inline bool removed_by_x9(BidiClass c) { return in_mask(c, kRemovedByX9); }
inline bool is_isolate_initiator(BidiClass c) { return in_mask(c, kIsolateInitiators); }

// The direction that a resolved class counts as in rules N0-N2: L, or R for R, EN and AN; ON for the rest.
inline BidiClass strong_direction(BidiClass c) {
    if (c == L) return L;
    return in_mask(c, bidi_mask(R, EN, AN)) ? R : ON;
}

inline BidiClass direction_of_level(std::uint8_t level) { return (level & 1) ? R : L; }

struct Paragraph {
    std::span<const char32_t> text;
    std::vector<BidiClass> original;  // each character's own class
    std::vector<BidiClass> types;     // as the rules change them
    std::vector<std::uint8_t> levels;
    // For an isolate initiator its matching PDI, for a PDI its initiator, else kNone (BD9). Empty when the
    // text has no isolate formatter.
    std::vector<std::uint32_t> matching;
    std::uint8_t paragraph_level = 0;

    std::uint32_t size() const { return static_cast<std::uint32_t>(text.size()); }
    std::uint32_t match_of(std::uint32_t i) const { return matching.empty() ? kNone : matching[i]; }
};

// One isolating run sequence (BD13): its characters are sequence_chars[begin, end) in text order.
struct RunSequence {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint8_t level = 0;
    BidiClass sos = L;
    BidiClass eos = L;
};

// BD9: pairs every isolate initiator with its matching PDI. A paragraph separator closes every open isolate.
void match_isolates(Paragraph& p);

// P2: the direction (L or R) of the first strong character in [from, end), skipping the contents of
// isolates; ON when there is none. With `within_isolate`, a paragraph separator ends the search.
BidiClass first_strong_direction(const Paragraph& p, std::uint32_t from, std::uint32_t end, bool within_isolate);

// X1-X8: the explicit embedding levels, with overrides applied to the types.
void resolve_explicit_levels(Paragraph& p);

// X10: the isolating run sequences, each with its sos and eos.
void isolating_run_sequences(const Paragraph& p, std::vector<std::uint32_t>& sequence_chars,
                             std::vector<RunSequence>& sequences);

// W1-W7 on one isolating run sequence.
void resolve_weak_types(Paragraph& p, std::span<const std::uint32_t> seq, BidiClass sos);

// N0: paired brackets take the direction of their contents and context (BD16 pairs them). `closer_of` is
// working memory kept between calls.
void resolve_paired_brackets(Paragraph& p, std::span<const std::uint32_t> seq, std::uint8_t level, BidiClass sos,
                             std::vector<std::uint32_t>& closer_of);

// N1-N2 on one isolating run sequence.
void resolve_neutral_types(Paragraph& p, std::span<const std::uint32_t> seq, std::uint8_t level, BidiClass sos,
                           BidiClass eos);

// I1-I2: the final level of each character of the sequence.
void resolve_implicit_levels(Paragraph& p, std::span<const std::uint32_t> seq);

}  // namespace quenlark_text::bidi

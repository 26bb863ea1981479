// The character properties that the bidirectional algorithm (UAX #9) reads: each code point's bidi class
// and, for paired brackets, which bracket pairs with which. The tables are generated from the Unicode
// Character Database (bidi_class_data.cpp, by tools/gen_bidi_tables.py); a lookup is two array reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenlark_text {

// Bidi_Class values; tools/gen_bidi_tables.py writes them in this order.
enum class BidiClass : std::uint8_t {
    L, R, AL, EN, ES, ET, AN, CS, NSM, BN, B, S, WS, ON,
    LRE, LRO, RLE, RLO, PDF, LRI, RLI, FSI, PDI,
};

// A set of classes, for membership tests in one instruction.
constexpr std::uint32_t bidi_mask(BidiClass c) { return 1u << static_cast<unsigned>(c); }
template <class... C>
constexpr std::uint32_t bidi_mask(BidiClass c, C... more) {
    return bidi_mask(c) | bidi_mask(more...);
}
constexpr bool in_mask(BidiClass c, std::uint32_t mask) { return (bidi_mask(c) & mask) != 0; }

enum class BracketKind : std::uint8_t { None, Opening, Closing };

// One character's bidi properties.
struct BidiProperties {
    BidiClass cls = BidiClass::L;
    BracketKind bracket = BracketKind::None;
};

struct BidiBracketEntry {
    char32_t c;
    char32_t pair_id;  // the opening bracket of the pair, canonically decomposed
    bool opening;
};

namespace bidi_data {
inline constexpr unsigned kBlockShift = 7;
extern const char kUnicodeVersion[];
extern const std::uint8_t kBidiBlockIndex[0x110000 >> kBlockShift];
extern const std::uint8_t kBidiBlockData[];
extern const std::size_t kBidiBracketCount;
extern const BidiBracketEntry kBidiBrackets[];
}  // namespace bidi_data

// The bidi class and bracket kind of c; values past U+10FFFF read as U+FFFD would.
inline BidiProperties bidi_properties(char32_t c) {
    using namespace bidi_data;
    if (c > 0x10FFFF) c = 0xFFFD;
    const std::uint8_t v = kBidiBlockData[(std::size_t{kBidiBlockIndex[c >> kBlockShift]} << kBlockShift) |
                                          (c & ((1u << kBlockShift) - 1))];
    const auto bracket = (v & 0x20) ? BracketKind::Opening : (v & 0x40) ? BracketKind::Closing : BracketKind::None;
    return {static_cast<BidiClass>(v & 0x1F), bracket};
}

inline BidiClass bidi_class(char32_t c) { return bidi_properties(c).cls; }

// The identity that a bracket shares with the bracket it pairs with (the opening one, canonically
// decomposed, so that U+2329 pairs with U+3009); 0 when c is no paired bracket.
char32_t bracket_pair_id(char32_t c);

// The Unicode version of the tables.
const char* bidi_unicode_version();

}  // namespace quenlark_text

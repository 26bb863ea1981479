/*
 * Looks up bracket pair identities by binary search in the generated table and reports the tables'
 * Unicode version.
 */
#include "text/bidi_class.h"

#include <algorithm>

namespace quenlark_text {

char32_t bracket_pair_id(char32_t c) {
    const BidiBracketEntry* first = bidi_data::kBidiBrackets;
    const BidiBracketEntry* last = first + bidi_data::kBidiBracketCount;
    // lower_bound requires kBidiBrackets to be sorted by c; a character not in the table yields 0.
    const auto* it = std::lower_bound(first, last, c, [](const BidiBracketEntry& e, char32_t v) { return e.c < v; });
    return it != last && it->c == c ? it->pair_id : 0;
}

const char* bidi_unicode_version() { return bidi_data::kUnicodeVersion; }

}  // namespace quenlark_text

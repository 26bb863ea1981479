/*
 * Resolves the embedding level of every character of one paragraph in rule order. Each character's
 * class goes into original, which stays fixed, and into types, which the explicit, weak, bracket
 * and neutral steps rewrite; levels start at 0. After the explicit levels are set, each isolating
 * run sequence is resolved in turn through weak types, bracket pairs, neutrals and implicit
 * levels. L1 and the levelling of removed characters then finish the result.
 */
#include "text/bidi.h"

#include <stdexcept>

#include "text/bidi_paragraph.h"

namespace quenlark_text {

namespace {

using namespace bidi;

// L1: segment and paragraph separators, and the white space and isolate formatters before them or at the end
// of the line, go to the paragraph level.
void reset_line_end_levels(Paragraph& p) {
    // Removed characters count among the trailing ones, so an embedding control amid trailing
    // spaces is reset along with them.
    constexpr std::uint32_t kTrailing = bidi_mask(WS, LRI, RLI, FSI, PDI) | kRemovedByX9;
    bool trailing = true;
    // Scanning from the end, trailing starts true and turns true again at each separator, so in
    // "ab  " the two spaces take the paragraph level.
    for (std::uint32_t i = p.size(); i-- > 0;) {
        const BidiClass c = p.original[i];
        if (c == S || c == B) {
            p.levels[i] = p.paragraph_level;
            trailing = true;
        } else if (in_mask(c, kTrailing)) {
            if (trailing) p.levels[i] = p.paragraph_level;
        } else {
            trailing = false;
        }
    }
}

// Characters that X9 removed take the level of the character before them, the first ones that of the first
// character kept.
void level_removed_characters(Paragraph& p) {
    std::uint32_t first_kept = 0;
    while (first_kept < p.size() && removed_by_x9(p.original[first_kept])) ++first_kept;
    const std::uint8_t leading = first_kept < p.size() ? p.levels[first_kept] : p.paragraph_level;
    for (std::uint32_t i = 0; i < first_kept; ++i) p.levels[i] = leading;
    // Starting one past the first kept character means levels[i - 1] always holds a final level,
    // so a run of removed characters copies the level of the kept one before it.
    for (std::uint32_t i = first_kept + 1; i < p.size(); ++i) {
        if (removed_by_x9(p.original[i])) p.levels[i] = p.levels[i - 1];
    }
}

}  // namespace

BidiLevels bidi_levels(std::span<const char32_t> text, ParagraphDirection direction) {
    if (text.size() >= kNone) throw std::length_error("text too long for the bidirectional algorithm");
    Paragraph p;
    p.text = text;
    p.original.resize(text.size());
    bool has_isolates = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        p.original[i] = bidi_class(text[i]);
        has_isolates = has_isolates || in_mask(p.original[i], kIsolateFormatters);
    }
    p.types = p.original;
    p.levels.assign(text.size(), 0);
    if (has_isolates) match_isolates(p);

    switch (direction) {  // P2-P3
        case ParagraphDirection::Auto:
            // Under Auto, a first strong character of R or AL gives level 1; one of L, or none at
            // all, gives 0.
            p.paragraph_level = first_strong_direction(p, 0, p.size(), false) == R ? 1 : 0;
            break;
        case ParagraphDirection::LeftToRight: p.paragraph_level = 0; break;
        case ParagraphDirection::RightToLeft: p.paragraph_level = 1; break;
    }
    resolve_explicit_levels(p);

    std::vector<std::uint32_t> sequence_chars;
    std::vector<RunSequence> sequences;
    isolating_run_sequences(p, sequence_chars, sequences);
    std::vector<std::uint32_t> scratch;
    for (const RunSequence& s : sequences) {
        const std::span<const std::uint32_t> seq(sequence_chars.data() + s.begin, s.end - s.begin);
        resolve_weak_types(p, seq, s.sos);
        resolve_paired_brackets(p, seq, s.level, s.sos, scratch);
        resolve_neutral_types(p, seq, s.level, s.sos, s.eos);
        resolve_implicit_levels(p, seq);
    }
    reset_line_end_levels(p);
    level_removed_characters(p);
    return {p.paragraph_level, std::move(p.levels)};
}

}  // namespace quenlark_text

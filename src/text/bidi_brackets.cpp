// Paired brackets (UAX #9 BD14-BD16 and N0).
#include <array>

#include "text/bidi_paragraph.h"

namespace quenlark_text::bidi {

namespace {

// BD16's stack: at most 63 opening brackets wait for their closing one.
constexpr std::size_t kBracketStackSize = 63;

// BD16: for each position of the sequence that opens a bracket pair, the position that closes it (kNone
// elsewhere). Returns false when the sequence has no pair. Brackets are characters of current type ON only.
bool pair_brackets(const Paragraph& p, std::span<const std::uint32_t> seq, std::vector<std::uint32_t>& closer_of) {
    struct Open {
        char32_t id;
        std::uint32_t at;
    };
    std::array<Open, kBracketStackSize> open;
    std::size_t depth = 0;
    bool any = false;
    for (std::uint32_t k = 0; k < seq.size(); ++k) {
        const std::uint32_t i = seq[k];
        if (p.types[i] != ON) continue;
        const BracketKind kind = bidi_properties(p.text[i]).bracket;
        if (kind == BracketKind::None) continue;
        const char32_t id = bracket_pair_id(p.text[i]);
        if (kind == BracketKind::Opening) {
            if (depth == kBracketStackSize) break;  // no room: the rest of the sequence pairs nothing more
            open[depth++] = {id, k};
            continue;
        }
        for (std::size_t d = depth; d-- > 0;) {
            if (open[d].id != id) continue;
            if (!any) closer_of.assign(seq.size(), kNone);
            any = true;
            closer_of[open[d].at] = k;
            depth = d;  // the pair's opening bracket and every one opened after it are done
            break;
        }
    }
    return any;
}

}  // namespace

void resolve_paired_brackets(Paragraph& p, std::span<const std::uint32_t> seq, std::uint8_t level, BidiClass sos,
                             std::vector<std::uint32_t>& closer_of) {
    if (!pair_brackets(p, seq, closer_of)) return;
    auto& t = p.types;
    const BidiClass embedding = direction_of_level(level);
    const BidiClass opposite = embedding == L ? R : L;
    // The pair takes a direction, and so do non-spacing marks that followed either bracket.
    const auto set_bracket = [&](std::uint32_t k, BidiClass direction) {
        t[seq[k]] = direction;
        for (++k; k < seq.size() && p.original[seq[k]] == NSM; ++k) t[seq[k]] = direction;
    };
    // Pairs are taken in the order of their opening brackets; the strong direction before each opening
    // bracket (brackets resolved before it included) is kept up to date by one scan that only moves forward.
    BidiClass context = sos;
    std::uint32_t scanned = 0;
    for (std::uint32_t open = 0; open < seq.size(); ++open) {
        const std::uint32_t close = closer_of[open];
        if (close == kNone) continue;
        for (; scanned < open; ++scanned) {
            if (const BidiClass d = strong_direction(t[seq[scanned]]); d != ON) context = d;
        }
        // Pairs nest at most 63 deep, so these scans of the inside look at each character at most 63 times.
        bool has_embedding = false;
        bool has_opposite = false;
        for (std::uint32_t k = open + 1; k < close && !has_embedding; ++k) {
            const BidiClass d = strong_direction(t[seq[k]]);
            has_embedding = d == embedding;
            has_opposite = has_opposite || d == opposite;
        }
        if (has_embedding) {  // N0 b
            set_bracket(open, embedding);
            set_bracket(close, embedding);
        } else if (has_opposite) {  // N0 c: the opposite direction when the context before has it too
            const BidiClass direction = context == opposite ? opposite : embedding;
            set_bracket(open, direction);
            set_bracket(close, direction);
        }  // N0 d: a pair with no strong type inside stays neutral
    }
}

}  // namespace quenlark_text::bidi

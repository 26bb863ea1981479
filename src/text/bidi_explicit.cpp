// Explicit levels and directions (UAX #9 rules BD9, P2 and X1-X8).
#include <array>

#include "text/bidi_paragraph.h"

namespace quenlark_text::bidi {

void match_isolates(Paragraph& p) {
    p.matching.assign(p.size(), kNone);
    std::vector<std::uint32_t> open;  // initiators waiting for their PDI, innermost last
    for (std::uint32_t i = 0; i < p.size(); ++i) {
        const BidiClass c = p.original[i];
        if (is_isolate_initiator(c)) {
            open.push_back(i);
        } else if (c == PDI && !open.empty()) {
            p.matching[i] = open.back();
            p.matching[open.back()] = i;
            open.pop_back();
        } else if (c == B) {
            open.clear();
        }
    }
}

BidiClass first_strong_direction(const Paragraph& p, std::uint32_t from, std::uint32_t end, bool within_isolate) {
    for (std::uint32_t i = from; i < end; ++i) {
        const BidiClass c = p.original[i];
        if (c == L) return L;
        if (c == R || c == AL) return R;
        if (c == B && within_isolate) return ON;
        if (!is_isolate_initiator(c)) continue;
        // Jumping over nested isolates keeps every search over the paragraph linear in total: each character
        // is looked at by the search of its innermost isolate only.
        if (const std::uint32_t m = p.match_of(i); m != kNone) {
            i = m;
        } else if (within_isolate) {
            return ON;  // this isolate reaches the end of the enclosing one
        } else {
            while (i + 1 < end && p.original[i + 1] != B) ++i;  // it runs to the next paragraph separator
        }
    }
    return ON;
}

namespace {

struct StackEntry {
    std::uint8_t level = 0;
    BidiClass override_to = ON;  // ON: no override
    bool isolate = false;
};

std::uint8_t next_level(std::uint8_t level, bool rtl) {
    return static_cast<std::uint8_t>(rtl ? (level + 1) | 1 : (level + 2) & ~1);
}

}  // namespace

void resolve_explicit_levels(Paragraph& p) {
    // BD2 bounds the depth, so the directional status stack is a fixed array (125 levels, plus the
    // paragraph's entry, plus one).
    std::array<StackEntry, kMaxDepth + 2> stack;
    std::size_t depth = 0;
    std::uint32_t overflow_isolates = 0;
    std::uint32_t overflow_embeddings = 0;
    std::uint32_t valid_isolates = 0;
    const auto start_paragraph = [&] {  // X1
        stack[0] = {p.paragraph_level, ON, false};
        depth = 1;
        overflow_isolates = overflow_embeddings = valid_isolates = 0;
    };
    const auto push_if_room = [&](bool rtl, BidiClass override_to, bool isolate) {
        const std::uint8_t level = next_level(stack[depth - 1].level, rtl);
        if (level > kMaxDepth || overflow_isolates > 0 || overflow_embeddings > 0) return false;
        stack[depth++] = {level, override_to, isolate};
        return true;
    };
    // The level of the innermost entry, and its override on the character's type (X5a-X5c, X6, X6a).
    const auto take_current = [&](std::uint32_t i) {
        p.levels[i] = stack[depth - 1].level;
        if (stack[depth - 1].override_to != ON) p.types[i] = stack[depth - 1].override_to;
    };

    start_paragraph();
    for (std::uint32_t i = 0; i < p.size(); ++i) {
        switch (const BidiClass c = p.original[i]) {
            case RLE:
            case LRE:
            case RLO:
            case LRO: {  // X2-X5
                p.levels[i] = stack[depth - 1].level;
                const BidiClass override_to = c == RLO ? R : c == LRO ? L : ON;
                if (!push_if_room(c == RLE || c == RLO, override_to, false) && overflow_isolates == 0) {
                    ++overflow_embeddings;
                }
                break;
            }
            case RLI:
            case LRI:
            case FSI: {  // X5a-X5c
                take_current(i);
                bool rtl = c == RLI;
                if (c == FSI) {
                    const std::uint32_t m = p.match_of(i);
                    rtl = first_strong_direction(p, i + 1, m == kNone ? p.size() : m, true) == R;
                }
                if (push_if_room(rtl, ON, true)) {
                    ++valid_isolates;
                } else {
                    ++overflow_isolates;
                }
                break;
            }
            case PDI:  // X6a
                if (overflow_isolates > 0) {
                    --overflow_isolates;
                } else if (valid_isolates > 0) {
                    overflow_embeddings = 0;
                    while (!stack[depth - 1].isolate) --depth;
                    --depth;
                    --valid_isolates;
                }
                take_current(i);
                break;
            case PDF:  // X7
                if (overflow_isolates > 0) {
                } else if (overflow_embeddings > 0) {
                    --overflow_embeddings;
                } else if (!stack[depth - 1].isolate && depth >= 2) {
                    --depth;
                }
                p.levels[i] = stack[depth - 1].level;
                break;
            case B:  // X8
                p.levels[i] = p.paragraph_level;
                start_paragraph();
                break;
            case BN:
                p.levels[i] = stack[depth - 1].level;
                break;
            default:  // X6
                take_current(i);
                break;
        }
    }
}

}  // namespace quenlark_text::bidi

// Weak types, neutral types and implicit levels within one isolating run sequence (UAX #9 W1-W7, N1-N2,
// I1-I2). Each rule is one pass over the sequence, in the order the algorithm gives them.
#include "text/bidi_paragraph.h"

namespace quenlark_text::bidi {

void resolve_weak_types(Paragraph& p, std::span<const std::uint32_t> seq, BidiClass sos) {
    auto& t = p.types;
    const std::size_t n = seq.size();
    // W1: a non-spacing mark takes the type of the character before it; ON after an isolate formatter.
    BidiClass before = sos;
    for (const std::uint32_t i : seq) {
        if (t[i] == NSM) t[i] = in_mask(before, kIsolateFormatters) ? ON : before;
        before = t[i];
    }
    // W2-W3: a European number after an Arabic letter is an Arabic number; Arabic letters count as R.
    BidiClass strong = sos;
    for (const std::uint32_t i : seq) {
        if (t[i] == L || t[i] == R) {
            strong = t[i];
        } else if (t[i] == AL) {
            strong = AL;
            t[i] = R;
        } else if (t[i] == EN && strong == AL) {
            t[i] = AN;
        }
    }
    // W4: one separator between two numbers of a kind joins them.
    for (std::size_t k = 1; k + 1 < n; ++k) {
        BidiClass& c = t[seq[k]];
        if (c != ES && c != CS) continue;
        const BidiClass prev = t[seq[k - 1]];
        const BidiClass next = t[seq[k + 1]];
        if (prev == EN && next == EN) {
            c = EN;
        } else if (c == CS && prev == AN && next == AN) {
            c = AN;
        }
    }
    // W5: terminators next to a European number are part of it.
    for (std::size_t k = 0; k < n;) {
        if (t[seq[k]] != ET) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < n && t[seq[end]] == ET) ++end;
        if ((k > 0 && t[seq[k - 1]] == EN) || (end < n && t[seq[end]] == EN)) {
            for (std::size_t j = k; j < end; ++j) t[seq[j]] = EN;
        }
        k = end;
    }
    // W6: the separators and terminators left are neutral. W7: European numbers in left-to-right context are L.
    strong = sos;
    for (const std::uint32_t i : seq) {
        if (in_mask(t[i], bidi_mask(ES, ET, CS))) t[i] = ON;
        if (t[i] == L || t[i] == R) {
            strong = t[i];
        } else if (t[i] == EN && strong == L) {
            t[i] = L;
        }
    }
}

void resolve_neutral_types(Paragraph& p, std::span<const std::uint32_t> seq, std::uint8_t level, BidiClass sos,
                           BidiClass eos) {
    constexpr std::uint32_t kNeutralOrIsolate = bidi_mask(B, S, WS, ON, LRI, RLI, FSI, PDI);
    auto& t = p.types;
    const std::size_t n = seq.size();
    for (std::size_t k = 0; k < n;) {
        if (!in_mask(t[seq[k]], kNeutralOrIsolate)) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < n && in_mask(t[seq[end]], kNeutralOrIsolate)) ++end;
        // N1: neutrals between two strong types of one direction take it; N2: the rest take the embedding's.
        const BidiClass before = k > 0 ? strong_direction(t[seq[k - 1]]) : sos;
        const BidiClass after = end < n ? strong_direction(t[seq[end]]) : eos;
        const BidiClass resolved = before == after ? before : direction_of_level(level);
        for (std::size_t j = k; j < end; ++j) t[seq[j]] = resolved;
        k = end;
    }
}

void resolve_implicit_levels(Paragraph& p, std::span<const std::uint32_t> seq) {
    for (const std::uint32_t i : seq) {
        const BidiClass c = p.types[i];
        std::uint8_t& level = p.levels[i];
        if ((level & 1) == 0) {
            level += c == R ? 1 : (c == AN || c == EN) ? 2 : 0;  // I1
        } else if (c == L || c == EN || c == AN) {
            level += 1;  // I2
        }
    }
}

}  // namespace quenlark_text::bidi

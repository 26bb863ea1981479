// Level runs and isolating run sequences (UAX #9 BD7, BD13 and X10).
#include <algorithm>

#include "text/bidi_paragraph.h"

namespace quenlark_text::bidi {

namespace {

struct LevelRun {
    std::uint32_t first = 0;  // first and last character that X9 keeps
    std::uint32_t last = 0;
    std::uint32_t next = kNone;  // the run its isolating run sequence goes on with
    bool continues = false;      // it starts with the PDI that ends an earlier run of its sequence
};

// Maximal runs of kept characters at one level; removed characters inside a run belong to no run.
std::vector<LevelRun> level_runs(const Paragraph& p) {
    std::vector<LevelRun> runs;
    for (std::uint32_t i = 0; i < p.size(); ++i) {
        if (removed_by_x9(p.original[i])) continue;
        if (runs.empty() || p.levels[runs.back().last] != p.levels[i]) {
            runs.push_back({i, i});
        } else {
            runs.back().last = i;
        }
    }
    return runs;
}

// A run that ends with an isolate initiator goes on with the run that starts with its matching PDI. Isolates
// nest, so the runs waiting for their PDI form a stack: the next run that starts with a matched PDI is the
// continuation of the innermost one.
void link_runs(const Paragraph& p, std::vector<LevelRun>& runs) {
    if (p.matching.empty()) return;
    std::vector<std::uint32_t> waiting;
    for (std::uint32_t r = 0; r < runs.size(); ++r) {
        const std::uint32_t first = runs[r].first;
        if (p.original[first] == PDI && !waiting.empty() && runs[waiting.back()].last == p.matching[first]) {
            runs[waiting.back()].next = r;
            runs[r].continues = true;
            waiting.pop_back();
        }
        const std::uint32_t last = runs[r].last;
        if (is_isolate_initiator(p.original[last]) && p.matching[last] != kNone) waiting.push_back(r);
    }
}

}  // namespace

void isolating_run_sequences(const Paragraph& p, std::vector<std::uint32_t>& sequence_chars,
                             std::vector<RunSequence>& sequences) {
    std::vector<LevelRun> runs = level_runs(p);
    link_runs(p, runs);
    sequence_chars.clear();
    sequences.clear();
    // The level of the kept character before run r, or after it; the paragraph's when there is none.
    const auto level_before = [&](std::uint32_t r) { return r > 0 ? p.levels[runs[r - 1].last] : p.paragraph_level; };
    const auto level_after = [&](std::uint32_t r) {
        return r + 1 < runs.size() ? p.levels[runs[r + 1].first] : p.paragraph_level;
    };
    for (std::uint32_t head = 0; head < runs.size(); ++head) {
        if (runs[head].continues) continue;
        RunSequence seq;
        seq.begin = static_cast<std::uint32_t>(sequence_chars.size());
        seq.level = p.levels[runs[head].first];
        std::uint32_t tail = head;
        for (std::uint32_t r = head; r != kNone; r = runs[r].next) {
            for (std::uint32_t i = runs[r].first; i <= runs[r].last; ++i) {
                if (!removed_by_x9(p.original[i])) sequence_chars.push_back(i);
            }
            tail = r;
        }
        seq.end = static_cast<std::uint32_t>(sequence_chars.size());
        seq.sos = direction_of_level(std::max(seq.level, level_before(head)));
        // A sequence that ends with an isolate initiator (one without a matching PDI) ends its paragraph.
        const bool open_isolate = is_isolate_initiator(p.original[runs[tail].last]);
        seq.eos = direction_of_level(std::max(seq.level, open_isolate ? p.paragraph_level : level_after(tail)));
        sequences.push_back(seq);
    }
}

}  // namespace quenlark_text::bidi

/*
 * Splits a shaped run into clusters for text extraction, and checks which glyphs of a cluster add
 * nothing to its text. run_text lists glyph indexes in reading order, groups neighbours that share
 * a clamped text start, and gives each distinct start's characters to the first cluster that
 * reaches it. passed_over is applied to one cluster at a time, matching its glyphs' map entries
 * against its text.
 */
#include "render_pdf/glyph_text.h"

#include <algorithm>

namespace quenlark::pdf {

namespace {

// Where the characters of a cluster starting at `start` end: at the next larger start, else the text's end.
std::size_t cluster_end(const std::vector<std::size_t>& sorted_starts, std::size_t start, std::size_t text_len) {
    const auto next = std::upper_bound(sorted_starts.begin(), sorted_starts.end(), start);
    return next == sorted_starts.end() ? text_len : *next;
}

}  // namespace

RunText run_text(std::span<const GlyphRecord> glyphs, std::string_view text, bool right_to_left) {
    RunText run;
    const std::size_t n = glyphs.size();
    run.order.resize(n);
    // A right-to-left run holds its glyphs in visual order, so reading order walks them backwards:
    // with n = 3, order is [2, 1, 0].
    for (std::size_t k = 0; k < n; ++k) run.order[k] = right_to_left ? n - 1 - k : k;

    // Starts past the text's end are clamped to its length, so the substr calls below always stay
    // in range and yield empty text.
    const auto start_of = [&](std::size_t glyph) { return std::min(glyphs[glyph].text_start, text.size()); };
    std::vector<std::size_t> starts;
    starts.reserve(n);
    for (std::size_t k = 0; k < n; ++k) starts.push_back(start_of(k));
    std::sort(starts.begin(), starts.end());
    // Example: an RTL run with text_start [4, 0, 0] over 6 bytes gives starts [0, 4] and order [2,
    // 1, 0], so the clusters are {0, 2, bytes 0–4} and {2, 3, bytes 4–6}.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<bool> taken(starts.size(), false);  // a start met again later stands for nothing more
    for (std::size_t k = 0; k < n;) {
        const std::size_t start = start_of(run.order[k]);
        std::size_t end = k + 1;
        while (end < n && start_of(run.order[end]) == start) ++end;
        const std::size_t slot = static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end(), start) - starts.begin());
        std::string_view chars;
        if (!taken[slot]) {
            taken[slot] = true;
            chars = text.substr(start, cluster_end(starts, start, text.size()) - start);
        }
        run.clusters.push_back({k, end, chars});
        k = end;
    }
    return run;
}

// An empty entry never continues the text, so it is always passed over. With entries "a", "a", "b"
// and text "ab", the second "a" does not match at offset 1 and is passed over, which gives [false,
// true, false].
std::optional<std::vector<bool>> passed_over(std::span<const std::string_view> entries, std::string_view text) {
    std::vector<bool> passed(entries.size(), false);
    std::size_t at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].empty() && text.substr(at).starts_with(entries[i])) {
            at += entries[i].size();
        } else {
            passed[i] = true;
        }
    }
    // Entries that spell only part of the text give no answer at all.
    if (at != text.size()) return std::nullopt;
    return passed;
}

}  // namespace quenlark::pdf

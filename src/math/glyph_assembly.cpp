#include "math/glyph_assembly.h"

#include <algorithm>
#include <cmath>

namespace quenlark_math {
namespace {

// The overlap of every joint: all of `wanted` shared out as evenly as the joints allow, each at least
// `least` and at most its own `most` (never below `least`). A joint that allows less than the even share
// takes all it allows and the others share the rest, so the joints with long connectors absorb what the
// short ones cannot. Every joint takes `least` when `wanted` is no more than that, and its most when
// `wanted` exceeds what the joints allow together.
std::vector<float> share_overlaps(double wanted, float least, const std::vector<float>& most) {
    const std::size_t n = most.size();
    std::vector<float> out(n, least);
    if (n == 0 || !(wanted > static_cast<double>(least) * static_cast<double>(n))) return out;
    std::vector<float> sorted = most;
    std::sort(sorted.begin(), sorted.end());
    double level = sorted.back();
    double capped = 0.0;  // the overlaps of the joints that allow less than the level
    for (std::size_t k = 0; k < n; ++k) {
        const double even = (wanted - capped) / static_cast<double>(n - k);
        if (even <= sorted[k]) {
            level = even;
            break;
        }
        capped += sorted[k];
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(std::fmin(double{most[i]}, level));
    return out;
}

}  // namespace

std::optional<AssemblyLayout> lay_out_assembly(const GlyphAssembly& assembly, float scale, float min_overlap,
                                               float target) {
    if (assembly.parts.empty() || !std::isfinite(target) || !std::isfinite(scale) || !(scale > 0.0f)) {
        return std::nullopt;
    }
    const float o_min = std::fmax(0.0f, min_overlap) * scale;
    std::size_t extenders = 0;
    std::size_t fixed = 0;
    float extender_length = 0.0f;
    float fixed_length = 0.0f;
    for (const AssemblyPart& p : assembly.parts) {
        const float advance = p.full_advance * scale;
        if (p.extender) {
            ++extenders;
            extender_length = extender_length + advance;
        } else {
            ++fixed;
            fixed_length = fixed_length + advance;
        }
    }

    // With r copies of every extender and the least overlap the length is base + r * growth.
    const float base = fixed_length - o_min * (static_cast<float>(fixed) - 1.0f);
    const float growth = extender_length - o_min * static_cast<float>(extenders);
    const auto length_with = [&](std::size_t r) { return base + static_cast<float>(r) * growth; };
    const std::size_t least = fixed == 0 ? 1 : 0;  // an assembly of extenders alone needs one copy
    std::size_t repeats = least;
    if (!(length_with(repeats) >= target)) {
        if (extenders == 0 || !(growth > 0.0f)) return std::nullopt;
        const std::size_t room = kMaxAssemblyParts - std::min(fixed, kMaxAssemblyParts);
        const std::size_t cap = std::max(least, room / extenders);
        const float needed = std::ceil((target - base) / growth);
        repeats = needed >= static_cast<float>(cap) ? cap : std::max(least, static_cast<std::size_t>(needed));
        while (repeats < cap && length_with(repeats) < target) ++repeats;
    }

    std::vector<const AssemblyPart*> sequence;
    for (const AssemblyPart& p : assembly.parts) {
        const std::size_t copies = p.extender ? repeats : 1;
        for (std::size_t k = 0; k < copies; ++k) sequence.push_back(&p);
    }
    if (sequence.empty()) return std::nullopt;

    // A joint may share as much as the shorter of the two connectors that meet there, never less than
    // the font's minimum; reaching the target exactly asks the joints to share the advances' excess.
    double total = 0.0;
    std::vector<float> most;
    most.reserve(sequence.size() - 1);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        total += double{sequence[i]->full_advance * scale};
        if (i > 0) {
            const float shared = std::fmin(sequence[i - 1]->end_connector, sequence[i]->start_connector) * scale;
            most.push_back(std::fmax(shared, o_min));
        }
    }
    AssemblyLayout out;
    out.overlaps = share_overlaps(total - double{target}, o_min, most);
    float y = 0.0f;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const float advance = sequence[i]->full_advance * scale;
        out.parts.push_back({sequence[i]->glyph, y, advance});
        out.length = y + advance;
        if (i < out.overlaps.size()) y = y + advance - out.overlaps[i];
    }
    return out;
}

}  // namespace quenlark_math

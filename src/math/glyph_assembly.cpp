#include "math/glyph_assembly.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quenlark_math {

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

    AssemblyLayout out;
    float total = 0.0f;
    float most_overlap = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        total = total + sequence[i]->full_advance * scale;
        if (i > 0) {
            const float shared = std::fmin(sequence[i - 1]->end_connector, sequence[i]->start_connector) * scale;
            most_overlap = std::fmin(most_overlap, shared);
        }
    }
    if (sequence.size() > 1) {
        // One overlap for every joint: as much as reaching the target exactly needs, no more than the
        // connectors allow, never less than the font's minimum.
        const float even = (total - target) / static_cast<float>(sequence.size() - 1);
        out.overlap = std::fmax(std::fmin(even, most_overlap), o_min);
    }
    float y = 0.0f;
    for (const AssemblyPart* p : sequence) {
        const float advance = p->full_advance * scale;
        out.parts.push_back({p->glyph, y, advance});
        out.length = y + advance;
        y = y + advance - out.overlap;
    }
    return out;
}

}  // namespace quenlark_math

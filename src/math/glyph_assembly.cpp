#include "math/glyph_assembly.h"

#include <algorithm>
#include <cmath>

namespace quenlark_math {
namespace {

struct JointRoom {
    float least = 0.0f;
    float most = 0.0f;  // never below `least`
};

// The overlap of every joint: all of `wanted` shared out as evenly as the joints allow, each within its
// room. Every joint takes one common level, or the end of its room when the level lies beyond it, so the
// joints with long connectors absorb what the short ones cannot. Every joint takes its least when `wanted`
// is no more than that, and its most when `wanted` exceeds what the joints allow together.
std::vector<float> share_overlaps(double wanted, const std::vector<JointRoom>& joints) {
    const auto at = [&](double level) {
        double sum = 0.0;
        for (const JointRoom& j : joints) sum += std::fmin(double{j.most}, std::fmax(double{j.least}, level));
        return sum;
    };
    // The sum grows with the level and bends only where the level meets a joint's least or most (a few
    // lengths, shared by the copies of each joint): between the two of them around `wanted` it is straight.
    std::vector<double> ends;
    for (const JointRoom& j : joints) {
        for (const double end : {double{j.least}, double{j.most}}) {
            if (std::find(ends.begin(), ends.end(), end) == ends.end()) ends.push_back(end);
        }
    }
    std::sort(ends.begin(), ends.end());
    double level = ends.empty() ? 0.0 : ends.front();
    if (!ends.empty() && !std::isnan(wanted)) {
        level = ends.back();
        double low = at(ends.front());
        for (std::size_t k = 1; k < ends.size(); ++k) {
            const double high = at(ends[k]);
            if (wanted <= high) {
                level = wanted <= low ? ends[k - 1]
                                      : ends[k - 1] + (ends[k] - ends[k - 1]) * ((wanted - low) / (high - low));
                break;
            }
            low = high;
        }
    }
    std::vector<float> out;
    out.reserve(joints.size());
    for (const JointRoom& j : joints) {
        out.push_back(static_cast<float>(std::fmin(double{j.most}, std::fmax(double{j.least}, level))));
    }
    return out;
}

}  // namespace

std::optional<AssemblyLayout> lay_out_assembly(const GlyphAssembly& assembly, float scale, float min_overlap,
                                               float target) {
    if (assembly.parts.empty() || !std::isfinite(target) || !std::isfinite(scale) || !(scale > 0.0f)) {
        return std::nullopt;
    }
    const float o_min = std::fmax(0.0f, min_overlap) * scale;
    // A joint shares no more than the shorter of the two connectors that meet there and, where they
    // allow it, at least the font's minimum.
    const auto most_of = [&](const AssemblyPart& below, const AssemblyPart& above) {
        return std::fmax(0.0f, std::fmin(below.end_connector, above.start_connector) * scale);
    };
    const auto least_of = [&](const AssemblyPart& below, const AssemblyPart& above) {
        return std::fmin(o_min, most_of(below, above));
    };
    const auto sequence_of = [&](std::size_t repeats) {
        std::vector<const AssemblyPart*> sequence;
        for (const AssemblyPart& p : assembly.parts) {
            const std::size_t copies = p.extender ? repeats : 1;
            for (std::size_t k = 0; k < copies; ++k) sequence.push_back(&p);
        }
        return sequence;
    };
    // The longest an assembly of these parts can be: every joint at its least overlap.
    const auto longest = [&](const std::vector<const AssemblyPart*>& sequence) {
        double length = 0.0;
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            length += double{sequence[i]->full_advance * scale};
            if (i > 0) length -= double{least_of(*sequence[i - 1], *sequence[i])};
        }
        return length;
    };

    std::size_t extenders = 0;
    double growth = 0.0;  // what one more copy of every extender adds to the longest length
    for (const AssemblyPart& p : assembly.parts) {
        if (!p.extender) continue;
        ++extenders;
        growth += double{p.full_advance * scale} - double{least_of(p, p)};
    }
    const std::size_t fixed = assembly.parts.size() - extenders;
    const std::size_t least = fixed == 0 ? 1 : 0;  // an assembly of extenders alone needs one copy
    std::size_t repeats = least;
    if (!(longest(sequence_of(repeats)) >= double{target})) {
        if (extenders == 0 || !(growth > 0.0)) return std::nullopt;
        const std::size_t room = kMaxAssemblyParts - std::min(fixed, kMaxAssemblyParts);
        const std::size_t cap = std::max<std::size_t>(1, std::max(least, room / extenders));
        // From one copy on, each further copy of every extender adds `growth`.
        const double one = longest(sequence_of(1));
        const double needed = 1.0 + std::ceil((double{target} - one) / growth);
        repeats = needed >= static_cast<double>(cap) ? cap
                                                     : std::max<std::size_t>(1, static_cast<std::size_t>(needed));
        while (repeats < cap && one + static_cast<double>(repeats - 1) * growth < double{target}) ++repeats;
    }

    const std::vector<const AssemblyPart*> sequence = sequence_of(repeats);
    if (sequence.empty()) return std::nullopt;
    // Reaching the target exactly asks the joints to share the advances' excess over it.
    double total = 0.0;
    std::vector<JointRoom> joints;
    joints.reserve(sequence.size() - 1);
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        total += double{sequence[i]->full_advance * scale};
        if (i > 0) {
            const AssemblyPart& below = *sequence[i - 1];
            joints.push_back({least_of(below, *sequence[i]), most_of(below, *sequence[i])});
        }
    }
    AssemblyLayout out;
    out.overlaps = share_overlaps(total - double{target}, joints);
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

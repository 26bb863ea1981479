/*
 * Chooses a face from one family's candidates by narrowing a list of indices three times: to the
 * best stretch, then to the best style among the faces left, then to the best weight. Each
 * matching_ helper picks a value found in the current set, and the others are erased. Because
 * erasing keeps order, the first surviving index is the earliest candidate, and the set never
 * becomes empty.
 */
#include "fonts/css_match.h"

#include <array>
#include <limits>
#include <vector>

namespace quenlark::fonts {

namespace {

using Indices = std::vector<std::size_t>;

template <class Key>
void keep_only(Indices& set, std::span<const FaceTraits> c, Key key, std::uint16_t value) {
    // std::erase_if keeps the survivors in their relative order.
    std::erase_if(set, [&](std::size_t i) { return key(c[i]) != value; });
}

// The nearest value on one side of `wanted` (below: the largest smaller one; above: the smallest larger one).
template <class Key>
std::optional<std::uint16_t> nearest(const Indices& set, std::span<const FaceTraits> c, Key key, std::uint16_t wanted,
                                     bool below) {
    std::optional<std::uint16_t> best;
    for (std::size_t i : set) {
        const std::uint16_t v = key(c[i]);
        // Values equal to wanted are skipped; callers have already checked for an exact match.
        if (below ? v >= wanted : v <= wanted) continue;
        if (!best || (below ? v > *best : v < *best)) best = v;
    }
    return best;
}

template <class Key>
bool has_value(const Indices& set, std::span<const FaceTraits> c, Key key, std::uint16_t value) {
    for (std::size_t i : set)
        if (key(c[i]) == value) return true;
    return false;
}

std::uint16_t matching_stretch(const Indices& set, std::span<const FaceTraits> c, std::uint16_t wanted) {
    const auto key = [](const FaceTraits& t) { return t.stretch; };
    if (has_value(set, c, key, wanted)) return wanted;
    // Narrow or normal requests look narrower first, wide requests wider first.
    const bool narrower_first = wanted <= kStretchNormal;
    // With wanted 5 and stretches 3 and 7 available, the narrower side is tried first and 3 is
    // kept.
    if (auto v = nearest(set, c, key, wanted, narrower_first)) return *v;
    // Reached only when wanted is absent and nothing lies on the first side, so every value in the
    // non-empty set lies on this side.
    return *nearest(set, c, key, wanted, !narrower_first);
}

FontStyle matching_style(const Indices& set, std::span<const FaceTraits> c, FontStyle wanted) {
    using S = FontStyle;
    // Italic falls back to oblique and then normal; normal prefers oblique over italic.
    const std::array<S, 3> order = wanted == S::Italic    ? std::array{S::Italic, S::Oblique, S::Normal}
                                   : wanted == S::Oblique ? std::array{S::Oblique, S::Italic, S::Normal}
                                                          : std::array{S::Normal, S::Oblique, S::Italic};
    for (S s : order)
        for (std::size_t i : set)
            if (c[i].style == s) return s;
    return c[set.front()].style;
}

std::uint16_t matching_weight(const Indices& set, std::span<const FaceTraits> c, std::uint16_t wanted) {
    const auto key = [](const FaceTraits& t) { return t.weight; };
    if (has_value(set, c, key, wanted)) return wanted;
    // 400 tries 500 next and 500 tries 400; then light requests look lighter first, bold ones bolder first.
    if (wanted == 400 && has_value(set, c, key, 500)) return 500;
    if (wanted == 500 && has_value(set, c, key, 400)) return 400;
    // Wanted 300 with 200 and 600 keeps 200; wanted 600 with 500 and 800 keeps 800; wanted 400
    // with 300 and 600 but no 500 keeps 300.
    const bool lighter_first = wanted <= 500;
    if (auto v = nearest(set, c, key, wanted, lighter_first)) return *v;
    return *nearest(set, c, key, wanted, !lighter_first);
}

}  // namespace

std::optional<std::size_t> css_best_match(std::span<const FaceTraits> candidates, FaceTraits wanted) {
    if (candidates.empty()) return std::nullopt;
    // Indices 0 to n-1, in candidate order.
    Indices set(candidates.size());
    for (std::size_t i = 0; i < set.size(); ++i) set[i] = i;

    keep_only(set, candidates, [](const FaceTraits& t) { return t.stretch; },
              matching_stretch(set, candidates, wanted.stretch));
    const FontStyle style = matching_style(set, candidates, wanted.style);
    std::erase_if(set, [&](std::size_t i) { return candidates[i].style != style; });
    keep_only(set, candidates, [](const FaceTraits& t) { return t.weight; },
              matching_weight(set, candidates, wanted.weight));
    // The earliest candidate among the equally good survivors.
    return set.front();
}

}  // namespace quenlark::fonts

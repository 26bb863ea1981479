// Fractions, binomials and radicals, placed by the MATH constants of the math font.
#include "math/box.h"
#include "math/engine.h"
#include "math/glyph_box.h"
#include "math/grown_sign.h"
#include "math/utf32.h"

namespace quenlark_math::layout {
namespace {

// The first "]" at or after `start` and before `end`; brackets are not counted.
std::optional<std::size_t> find_close_bracket(std::u32string_view chars, std::size_t start, std::size_t end) {
    for (std::size_t j = start; j < end && j < chars.size(); ++j) {
        if (chars[j] == U']') return j;
    }
    return std::nullopt;
}

}  // namespace

std::pair<Item, std::size_t> Engine::parse_fraction(std::string_view name, std::size_t next, std::size_t end,
                                                    FontStyle style, std::uint32_t level, bool /*display*/,
                                                    float size) {
    const ArgRange num = read_arg(next, end);
    const ArgRange den = read_arg(num.next, end);
    // The child level is capped at 2. Numerator and denominator are never laid out in display
    // style, whatever `display` is.
    const std::uint32_t child_level = std::min<std::uint32_t>(level + 1, 2);
    // The children shrink by the level's script factor but never below 4.
    const float child_size = max_ignoring_nan(size * script_factor(level), 4.0f);
    Layout n = parse_range(num.start, num.end, style, child_level, false, child_size);
    Layout d = parse_range(den.start, den.end, style, child_level, false, child_size);

    const bool binom = name == "binom";
    const auto k = [&](std::size_t offset, float fraction) { return math_constant(math_, offset, size, fraction); };
    const float a = axis_height(size);
    // A binomial has no rule, and its gaps are fixed at 0.05 × size instead of the font's fraction
    // gaps.
    const float t = binom ? 0.0f : k(constant::FractionRuleThickness, 0.04f);
    const float gn = binom ? 0.05f * size : k(constant::FractionNumeratorGapMin, 0.04f);
    const float gd = binom ? 0.05f * size : k(constant::FractionDenominatorGapMin, 0.04f);
    const float un = k(constant::FractionNumeratorShiftUp, 0.4f);
    const float dn = k(constant::FractionDenominatorShiftDown, 0.4f);

    // The numerator rises by the font's shift, or more when needed to keep its bottom gn above the
    // rule top at a + t/2. For example, gn 0.4, t 0.4, a 2.5 and depth 1 need 4.1.
    const float u = max_ignoring_nan(un, gn + t / 2.0f + a + n.depth);
    // Likewise, the denominator's top must stay gd below the rule bottom at a − t/2.
    const float dd = max_ignoring_nan(dn, gd + t / 2.0f + d.ascent - a);
    const float p = 0.12f * size;
    const float w = max_ignoring_nan(n.width, d.width);

    Layout box;
    box.ascent = u + n.ascent;
    box.depth = dd + d.depth;
    const float nw = n.width;
    const float dw = d.width;
    place(box.draws, std::move(n.draws), p + (w - nw) / 2.0f, -u);
    place(box.draws, std::move(d.draws), p + (w - dw) / 2.0f, dd);
    box.width = w + 2.0f * p;
    if (!binom) {
        // The rule spans from -a − t/2 to -a + t/2 in y-down coordinates and is inset by p/4 from
        // each side of the box.
        box.draws.push_back(DrawFill{rect_path(p / 4.0f, -a - t / 2.0f, w + 2.0f * p - p / 4.0f, t / 2.0f - a), {}});
    }
    Item item;
    if (binom) {
        // Only the binomial is wrapped in parentheses and marked Inner; a fraction keeps the
        // item's default class.
        item.layout = make_delim(std::move(box), U'(', size, U')');
        item.cls = AtomClass::Inner;
    } else {
        item.layout = std::move(box);
    }
    return {std::move(item), den.next};
}

std::pair<Item, std::size_t> Engine::parse_sqrt(std::size_t next, std::size_t end, FontStyle style,
                                                std::uint32_t level, bool display, float size) {
    end = std::min(end, chars_.size());
    std::size_t p = next;
    while (p < end && is_math_space(chars_[p])) ++p;
    std::optional<Layout> index;
    std::size_t after = next;
    // The index needs a '[' after spaces and a closing ']'. Without the ']', `after` stays at
    // `next`, so the '[' belongs to the radicand's argument.
    if (p < end && chars_[p] == U'[') {
        if (const auto close = find_close_bracket(chars_, p, end)) {
            // The index is laid out at the scriptscript level and size.
            const auto [index_level, index_size] = scriptscript_child(level, size);
            index = parse_range(p + 1, *close, style, index_level, false, index_size);
            after = *close + 1;
        }
    }
    const ArgRange arg = read_arg(after, end);
    Layout radicand = parse_range(arg.start, arg.end, style, level, display, size);
    Item item;
    item.layout = make_radical(std::move(radicand), std::move(index), size);
    return {std::move(item), arg.next};
}

Layout Engine::make_radical(Layout&& b, std::optional<Layout>&& index, float size) const {
    const auto k = [&](std::size_t offset, float fraction) { return math_constant(math_, offset, size, fraction); };
    const float g = k(constant::RadicalVerticalGap, 0.05f);
    const float t = k(constant::RadicalRuleThickness, 0.04f);
    const float e = k(constant::RadicalExtraAscender, 0.04f);
    const float kb = k(constant::RadicalKernBeforeDegree, 0.05f);
    const float ka = k(constant::RadicalKernAfterDegree, -0.1f);
    float r = 0.6f;
    if (math_.constants()) {
        const auto percent = math_constant_i16(math_, constant::RadicalDegreeBottomRaisePercent);
        // With a constants table the raise is the percent / 100, or 0 when it is absent. Without a
        // table it stays 0.6.
        r = percent ? static_cast<float>(*percent) / 100.0f : 0.0f;
    }

    const MathFont& face = face_for(math_, fallback_, 0x221A);
    const std::uint16_t base = face.real_glyph(0x221A).value_or(0);
    // The sign must cover the radicand plus the gap and the rule. For example, ascent 7, depth 2,
    // g 0.5 and t 0.4 give 9.9. A sign 12.9 tall then has an excess of 3, and the gap grows by
    // 1.5.
    const float target = b.ascent + b.depth + g + t;
    const GrownSign sign = grow_sign(face, base, size, target);
    const float top = sign.top;
    const float bottom = sign.bottom;
    const float adv = sign.advance;
    // A sign taller than the radicand needs gives half its excess to the gap, so that the rest reaches
    // below the radicand rather than all of it.
    const float excess = (top - bottom) - target;
    const float gap = excess > 0.0f ? g + excess / 2.0f : g;
    const float rule_bottom = b.ascent + gap;
    const float rule_top = rule_bottom + t;
    // Room before the sign is the index's width plus both kerns, never negative, and 0 without an
    // index.
    const float x0 = index ? max_ignoring_nan(0.0f, index->width + kb + ka) : 0.0f;

    Layout out;
    // The sign's top edge lies on the top of the rule. Sign and rule are one outline, so that where they
    // meet nothing is filled twice.
    BezierPath sign_and_rule = sign_outline(sign, size, double{x0}, double{top - rule_top});
    // The rule runs from the sign's right edge across the radicand's width.
    append_rect_turning_with(sign_and_rule, x0 + adv, -rule_top, x0 + adv + b.width, -rule_bottom);
    out.draws.push_back(DrawFill{std::move(sign_and_rule), {}});
    const float bw = b.width;
    const float bd = b.depth;
    place(out.draws, std::move(b.draws), x0 + adv, 0.0f);
    if (index) {
        // The index's right edge sits at x0 minus any positive kern-after, clamped so it never
        // starts left of 0.
        const float ix = max_ignoring_nan(0.0f, x0 - max_ignoring_nan(0.0f, ka) - index->width);
        // The index's bottom is raised by the fraction r of the rule's height above the baseline.
        const float iy = -(index->depth + r * rule_top);
        place(out.draws, std::move(index->draws), ix, iy);
    }
    out.width = x0 + adv + bw;
    out.ascent = rule_top + e;
    // The depth is the greater of the radicand's depth and the part of the sign below the
    // baseline.
    out.depth = max_ignoring_nan(bd, (top - bottom) - rule_top);
    return out;
}

}  // namespace quenlark_math::layout

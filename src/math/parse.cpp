// Parsing a math list: characters, brace groups, scripts and limits, and the style commands.
#include "math/box.h"
#include "math/engine.h"
#include "math/utf32.h"
#include "text/utf8.h"

namespace quenlark_math::layout {
namespace {

// Decodes UTF-8 into one code point per element. Engine keeps the result in chars_, so every
// start, end and next index in this file counts code points, not bytes.
std::u32string decode(std::string_view text) {
    std::u32string out;
    quenlark_text::for_each_char(text, [&](const quenlark_text::Utf8Char& ch) { out.push_back(ch.c); });
    return out;
}

// Only these ASCII marks get a class of their own. Letters, digits and every other character are
// Ord, so '!' closes like ')' and '<' relates like '='.
AtomClass class_of_char(char32_t c) {
    switch (c) {
        case U'!':
        case U')':
        case U']': return AtomClass::Close;
        case U'(':
        case U'[': return AtomClass::Open;
        case U'*':
        case U'+':
        case U'-': return AtomClass::Bin;
        case U',':
        case U';': return AtomClass::Punct;
        case U'<':
        case U'=':
        case U'>': return AtomClass::Rel;
        default: return AtomClass::Ord;
    }
}

// Swaps ASCII '*' for U+2217 and '-' for U+2212 in the drawn glyph only. parse_items still
// classifies the original character, so '-' stays Bin.
char32_t math_char(char32_t c) {
    if (c == U'*') return 0x2217;
    if (c == U'-') return 0x2212;
    return c;
}

}  // namespace

// Dereferences fonts.faces[0] to [3], so the set must hold four faces. The text is decoded once
// here for all later parsing.
Engine::Engine(const MathFont& math, const MathFont* fallback, const FontSet& fonts, std::string_view text)
    : body_{MathFont(*fonts.faces[0]), MathFont(*fonts.faces[1]), MathFont(*fonts.faces[2]),
            MathFont(*fonts.faces[3])},
      chars_(decode(text)),
      math_(math),
      fonts_(fonts),
      fallback_(fallback) {
    // The symbol face is kept only when it parses; otherwise symbol_ stays empty.
    if (fonts.symbol != nullptr) {
        MathFont symbol(*fonts.symbol);
        if (symbol.parsed()) symbol_.emplace(std::move(symbol));
    }
}

// Clamps start into [0, n] and end into [start, n], so any pair yields a valid, possibly empty
// view. With n = 5, start 7 and end 3, both become 5 and the view is empty.
std::u32string_view Engine::range_text(std::size_t start, std::size_t end) const {
    const std::size_t n = chars_.size();
    start = std::min(start, n);
    end = std::min(std::max(end, start), n);
    return std::u32string_view(chars_).substr(start, end - start);
}

// Without MATH constants the axis sits at a quarter of the size.
float Engine::axis_height(float size) const { return math_constant(math_, constant::AxisHeight, size, 0.25f); }

namespace {

// Both fields are fractions, not percents: 70 in the font becomes 0.7.
struct ScriptPercents {
    float p;  // ScriptPercentScaleDown / 100
    float q;  // ScriptScriptPercentScaleDown / 100
};

// A missing, zero or negative percent falls back to 0.7 for scripts and 0.5 for scriptscripts, so
// the later division q / p never divides by zero.
ScriptPercents script_percents(const MathFont& math) {
    const auto sp = math_constant_i16(math, constant::ScriptPercentScaleDown);
    const auto ssp = math_constant_i16(math, constant::ScriptScriptPercentScaleDown);
    float p = sp ? static_cast<float>(*sp) / 100.0f : 0.0f;
    if (!(p > 0.0f)) p = 0.7f;
    float q = ssp ? static_cast<float>(*ssp) / 100.0f : 0.0f;
    if (!(q > 0.0f)) q = 0.5f;
    return {p, q};
}

}  // namespace

// The factor from a list at `level` to its scripts.
float Engine::script_factor(std::uint32_t level) const {
    // Factors chain, so text to scriptscript totals q. With p = 0.7 and q = 0.5, text at 10 goes
    // to scripts at 7, then by 0.714 to 5. Level 2 and deeper keeps its size.
    const ScriptPercents k = script_percents(math_);
    if (level == 0) return k.p;
    if (level == 1) return k.q / k.p;
    return 1.0f;
}

// Level and size of material set in scriptscript style within a list at `level` (a radical's index): the
// scriptscript size of the text the list belongs to.
std::pair<std::uint32_t, float> Engine::scriptscript_child(std::uint32_t level, float size) const {
    // Picks the factor that brings this list to q times its text size from any level. At level 0
    // the factor is q; at level 1 it is q / p, since the size is already p times the text size; at
    // level 2 it is 1. The result is never below 4.
    const ScriptPercents k = script_percents(math_);
    const float factor = level == 0 ? k.q : level == 1 ? k.q / k.p : 1.0f;
    return {2, max_ignoring_nan(size * factor, 4.0f)};
}

// Parses the range into items, then assembles them as one layout at the given level and size.
Layout Engine::parse_range(std::size_t start, std::size_t end, FontStyle style, std::uint32_t level, bool display,
                           float size) {
    return assemble(parse_items(start, end, style, level, display, size), level, size);
}

std::vector<Item> Engine::parse_items(std::size_t start, std::size_t end, FontStyle style, std::uint32_t level,
                                      bool display, float size) {
    std::vector<Item> items;
    // Past kMaxNesting the list comes back empty, so deeply nested groups render nothing instead
    // of recursing further.
    if (nesting_ >= kMaxNesting) return items;
    // Raises nesting_ for the whole call and lowers it on every return, so sibling groups do not
    // add to each other's depth.
    struct Level {
        std::uint32_t& n;
        explicit Level(std::uint32_t& count) : n(count) { ++n; }
        ~Level() { --n; }
    } level_guard(nesting_);
    // A caller's end past the text is cut to the text length.
    end = std::min(end, chars_.size());
    std::size_t i = start;
    while (i < end) {
        const char32_t c = chars_[i];
        if (c == U'\\') {
            const CommandName cmd = read_command(i);
            // Sets the limits mode of the item just before the command. With no item yet, the
            // command is consumed and has no effect.
            if (cmd.name == "limits" || cmd.name == "nolimits") {
                if (!items.empty()) items.back().limits = cmd.name == "limits" ? LimitsMode::Limits : LimitsMode::NoLimits;
                i = cmd.next;
            } else if (cmd.name == "displaystyle") {
                display = true;
                i = cmd.next;
            } else if (cmd.name == "textstyle" || cmd.name == "scriptstyle" || cmd.name == "scriptscriptstyle") {
                display = false;
                i = cmd.next;
            } else {
                // parse_command may give no item. Its returned position is always taken, so the
                // loop still advances.
                auto [item, next] = parse_command(i, end, style, level, display, size);
                if (item) items.push_back(std::move(*item));
                i = next;
            }
        } else if (is_math_space(c)) {
            ++i;
        } else if (c == U'^' || c == U'_') {
            // parse_scripts pops the previous item as its nucleus and pushes back one scripted
            // item in its place.
            auto [item, next] = parse_scripts(items, i, end, style, level, display, size);
            items.push_back(std::move(item));
            i = next;
        } else if (c == U'{') {
            // A brace group is parsed as its own list and added as a single item with its layout.
            const ArgRange group = read_arg(i, chars_.size());
            Item item;
            item.layout = parse_range(group.start, group.end, style, level, display, size);
            items.push_back(std::move(item));
            i = group.next;
        } else {
            // The glyph drawn comes from math_char, but the class comes from the source character.
            Item item;
            item.layout = styled_glyph_box(math_char(c), style, size);
            item.cls = class_of_char(c);
            items.push_back(std::move(item));
            ++i;
        }
    }
    return items;
}

namespace {

// All values are in points at the nucleus's size, not the scripts' size.
struct ScriptConstants {
    float sub_shift_down, sub_top_max, sub_drop_min, sup_shift_up, sup_bottom_min, sup_drop_max, gap_min,
        sup_bottom_max_with_sub, space_after;
};

}  // namespace

std::pair<Item, std::size_t> Engine::parse_scripts(std::vector<Item>& items, std::size_t i, std::size_t end,
                                                   FontStyle style, std::uint32_t level, bool display, float size) {
    // With no previous item, as in "^2" at the start of a list, the nucleus is an empty default
    // Item.
    Item nucleus;
    if (!items.empty()) {
        nucleus = std::move(items.back());
        items.pop_back();
    }
    // Script level is capped at 2, and script size is never below 4 points.
    const std::uint32_t child_level = std::min<std::uint32_t>(level + 1, 2);
    const float child_size = max_ignoring_nan(size * script_factor(level), 4.0f);

    std::optional<Layout> sup;
    std::optional<Layout> sub;
    std::size_t at = i;
    // At most one '^' and one '_' are taken, in either order. A second mark of the same kind stops
    // the loop and is left for the main loop.
    for (int slot = 0; slot < 2; ++slot) {
        if (at >= end) break;
        const char32_t mark = chars_[at];
        if (mark != U'^' && mark != U'_') break;
        std::optional<Layout>& target = mark == U'^' ? sup : sub;
        if (target) break;  // a filled slot: the main loop takes the scripted atom as a new nucleus
        const ArgRange arg = read_arg(at + 1, end);
        // Scripts are always parsed in non-display style at the child level and size.
        target = parse_range(arg.start, arg.end, style, child_level, false, child_size);
        at = arg.next;
        while (at < end && is_math_space(chars_[at])) ++at;
    }

    const auto k = [&](std::size_t offset, float fraction) { return math_constant(math_, offset, size, fraction); };
    Item out;
    out.cls = nucleus.cls;
    Layout& b = nucleus.layout;
    // Limits go above and below when \limits was given, or for an Op in display style whose mode
    // was left at default.
    const bool limits = nucleus.limits == LimitsMode::Limits ||
                        (nucleus.cls == AtomClass::Op && nucleus.limits == LimitsMode::Default && display);
    if (limits) {
        // The box is as wide as the widest of nucleus, upper and lower limit, and each is centered
        // in it.
        const float w = max_ignoring_nan(max_ignoring_nan(b.width, sup ? sup->width : 0.0f), sub ? sub->width : 0.0f);
        Layout r;
        r.ascent = b.ascent;
        r.depth = b.depth;
        const float bw = b.width;
        const float ba = b.ascent;
        const float bd = b.depth;
        place(r.draws, std::move(b.draws), (w - bw) / 2.0f, 0.0f);
        if (sup) {
            // The upper limit's baseline rises above the nucleus baseline by the larger of
            // gap-plus-depth and the minimum rise. With ba 7, gap 1 and depth 2, that is max(10, 7
            // + 1.5) = 10; the negative y places it upward.
            const float u = max_ignoring_nan(ba + k(constant::UpperLimitGapMin, 0.1f) + sup->depth,
                                             ba + k(constant::UpperLimitBaselineRiseMin, 0.15f));
            r.ascent = max_ignoring_nan(ba, sup->ascent + u);
            place(r.draws, std::move(sup->draws), (w - sup->width) / 2.0f, -u);
        }
        if (sub) {
            // The lower limit mirrors this below, using the nucleus depth and the limit's ascent.
            const float v = max_ignoring_nan(bd + k(constant::LowerLimitGapMin, 0.1f) + sub->ascent,
                                             bd + k(constant::LowerLimitBaselineDropMin, 0.3f));
            r.depth = max_ignoring_nan(bd, sub->depth + v);
            place(r.draws, std::move(sub->draws), (w - sub->width) / 2.0f, v);
        }
        // The limits box adds neither italic correction nor space after script.
        r.width = w;
        out.layout = std::move(r);
        return {std::move(out), at};
    }

    const ScriptConstants c{
        k(constant::SubscriptShiftDown, 0.15f),        k(constant::SubscriptTopMax, 0.4f),
        k(constant::SubscriptBaselineDropMin, 0.05f),  k(constant::SuperscriptShiftUp, 0.45f),
        k(constant::SuperscriptBottomMin, 0.125f),     k(constant::SuperscriptBaselineDropMax, 0.3f),
        k(constant::SubSuperscriptGapMin, 0.2f),       k(constant::SuperscriptBottomMaxWithSubscript, 0.35f),
        k(constant::SpaceAfterScript, 0.04f),
    };
    // An absent glyph gives no kern. A kern is read at that glyph's own size, with heights above
    // the baseline positive, so subscripts pass -v.
    const auto kern_of = [&](const std::optional<GlyphAt>& g, KernCorner corner, float h) {
        if (!g) return 0.0f;
        return math_.math_kern(g->first, corner, h, g->second);
    };
    Layout r;
    // Ascent and depth start at no less than 0, so an empty nucleus still gives a non-negative
    // box.
    r.ascent = max_ignoring_nan(0.0f, b.ascent);
    r.depth = max_ignoring_nan(0.0f, b.depth);
    r.first = b.first;
    r.last = b.last;
    r.italic = b.italic;
    const float bw = b.width;
    const float bi = b.italic;
    const float ba = b.ascent;
    const float bd = b.depth;
    // The nucleus's last glyph decides the right-corner kerns. Its first and last glyphs and
    // italic pass on to the scripted item.
    const auto base_last = b.last;
    place(r.draws, std::move(b.draws), 0.0f, 0.0f);
    // The superscript rise is the largest of shift-up, nucleus top minus drop-max, and script
    // depth plus bottom-min. With fallbacks at size 10, ba 7 and depth 1, that is max(4.5, 4,
    // 2.25) = 4.5.
    const auto sup_shift = [&](const Layout& s) {
        return max_ignoring_nan(max_ignoring_nan(c.sup_shift_up, ba - c.sup_drop_max), s.depth + c.sup_bottom_min);
    };
    // A lone subscript sits at the nucleus width without italic correction. Its drop also keeps
    // its top no higher than sub_top_max.
    if (sub && !sup) {
        const float v = max_ignoring_nan(max_ignoring_nan(c.sub_shift_down, bd + c.sub_drop_min), sub->ascent - c.sub_top_max);
        const float kk = kern_of(base_last, KernCorner::BottomRight, -v) + kern_of(sub->first, KernCorner::TopLeft, -v);
        r.depth = max_ignoring_nan(r.depth, sub->depth + v);
        r.width = bw + kk + sub->width + c.space_after;
        place(r.draws, std::move(sub->draws), bw + kk, v);
    } else if (sup && !sub) {
        const float u = sup_shift(*sup);
        const float kk = kern_of(base_last, KernCorner::TopRight, u) + kern_of(sup->first, KernCorner::BottomLeft, u);
        r.ascent = max_ignoring_nan(r.ascent, sup->ascent + u);
        r.width = bw + bi + kk + sup->width + c.space_after;
        place(r.draws, std::move(sup->draws), bw + bi + kk, -u);
    } else if (sup && sub) {
        float u = sup_shift(*sup);
        // Without the top-max rule, the shortfall below the gap minimum pushes the subscript down.
        // If the superscript's bottom then lies below sup_bottom_max_with_sub, both scripts move
        // up by psi, keeping the gap. Example: u 4.5, sup depth 2, v 1.5, sub ascent 5 gives g -1
        // and v 4.5; psi 1 then gives u 5.5, v 3.5, and the gap is 2.
        float v = max_ignoring_nan(c.sub_shift_down, bd + c.sub_drop_min);
        const float g = (u - sup->depth) - (sub->ascent - v);
        if (g < c.gap_min) {
            v = v + (c.gap_min - g);
            const float psi = c.sup_bottom_max_with_sub - (u - sup->depth);
            if (psi > 0.0f) {
                u = u + psi;
                v = v - psi;
            }
        }
        const float k1 = kern_of(base_last, KernCorner::TopRight, u) + kern_of(sup->first, KernCorner::BottomLeft, u);
        const float k2 = kern_of(base_last, KernCorner::BottomRight, -v) + kern_of(sub->first, KernCorner::TopLeft, -v);
        // The width is the nucleus plus the wider of the two script columns, then space after.
        r.width = bw + max_ignoring_nan(sub->width + k2, sup->width + bi + k1) + c.space_after;
        r.ascent = max_ignoring_nan(r.ascent, sup->ascent + u);
        r.depth = max_ignoring_nan(r.depth, sub->depth + v);
        place(r.draws, std::move(sup->draws), bw + bi + k1, -u);
        place(r.draws, std::move(sub->draws), bw + k2, v);
    } else {
        r.width = bw;
    }
    out.layout = std::move(r);
    // Returns the index after the last script consumed, which is where the main loop resumes.
    return {std::move(out), at};
}

}  // namespace quenlark_math::layout

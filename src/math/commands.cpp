// Reading backslash commands and their arguments, and turning each command into its atom.
#include "math/box.h"
#include "math/engine.h"
#include "math/symbols.h"
#include "math/utf32.h"
#include "text/utf8.h"

namespace quenlark_math::layout {
namespace {

bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

std::optional<FontStyle> style_command(std::string_view name) {
    if (name == "mathrm") return FontStyle::Rm;
    if (name == "mathbf") return FontStyle::Bf;
    if (name == "mathit") return FontStyle::It;
    if (name == "mathbfit") return FontStyle::BfIt;
    if (name == "mathbb") return FontStyle::Bb;
    // Both mathcal and mathscr give Cal.
    if (name == "mathcal" || name == "mathscr") return FontStyle::Cal;
    if (name == "mathfrak") return FontStyle::Frak;
    if (name == "mathsf") return FontStyle::Sf;
    if (name == "mathsfbf") return FontStyle::SfBf;
    if (name == "mathtt") return FontStyle::Tt;
    return std::nullopt;
}

bool is_accent(std::string_view name) {
    static constexpr std::string_view kNames[] = {"bar",   "hat",   "check", "vec",  "tilde",    "breve",    "acute",
                                                  "grave", "dot",   "ddot",  "widehat", "widetilde", "overline"};
    for (const auto n : kNames) {
        if (n == name) return true;
    }
    return false;
}

Item item_of(Layout&& layout, AtomClass cls, LimitsMode limits = LimitsMode::Default) {
    Item item;
    item.layout = std::move(layout);
    item.cls = cls;
    item.limits = limits;
    return item;
}

}  // namespace

// i is at a backslash. A run of ASCII letters forms one name, so "\alpha2" reads "alpha" and stops
// at the 2. Any other character is a one-character name, so "\," reads ",". A backslash at the
// very end reads an empty name.
CommandName Engine::read_command(std::size_t i) const {
    const std::size_t n = chars_.size();
    if (i + 1 >= n) return {"", i + 1};
    if (is_ascii_letter(chars_[i + 1])) {
        std::size_t j = i + 1;
        while (j < n && is_ascii_letter(chars_[j])) ++j;
        return {to_utf8(range_text(i + 1, j)), j};
    }
    return {to_utf8(range_text(i + 1, i + 2)), i + 2};
}

// Returns start, end and next. Leading math spaces are skipped. The argument is a brace group (the
// contents, with next just past the matching brace), a whole command, or one character; at the end
// of the range it is empty.
ArgRange Engine::read_arg(std::size_t start, std::size_t end) const {
    const std::size_t n = chars_.size();
    std::size_t p = start;
    while (p < end && p < n && is_math_space(chars_[p])) ++p;
    if (p >= end || p >= n) return {p, p, p};
    if (chars_[p] == U'\\') {
        const CommandName cmd = read_command(p);
        return {p, cmd.next, cmd.next};
    }
    if (chars_[p] == U'{') {
        std::size_t depth = 0;
        for (std::size_t j = p; j < n; ++j) {
            if (chars_[j] == U'{') {
                ++depth;
            } else if (chars_[j] == U'}') {
                // Depth counts nested braces so the matching close is found: "{a{b}c}" gives
                // a{b}c.
                if (--depth == 0) return {p + 1, j, j + 1};
            }
        }
        return {p + 1, n, n};
    }
    return {p, p + 1, p + 1};
}

// Each character becomes its own upright glyph box, and the boxes are joined with no inter-atom
// space.
Layout Engine::upright_run(std::u32string_view text, float size) const {
    Hbuild h;
    float x = 0.0f;
    for (const char32_t c : text) {
        // Any white space is set as a plain space: no font draws a tab or a line feed.
        Layout box = styled_glyph_box(is_math_space(c) ? U' ' : c, FontStyle::Rm, size);
        const float w = box.width;
        h.append(std::move(box), x);
        x = x + w;
    }
    if (text.empty()) return Layout{};
    return std::move(h).finish(x);
}

std::pair<std::optional<Item>, std::size_t> Engine::parse_command(std::size_t i, std::size_t end, FontStyle style,
                                                                  std::uint32_t level, bool display, float size) {
    const CommandName cmd = read_command(i);
    const std::string& name = cmd.name;
    // The tests run in this order, so a name in the symbol table shadows every later meaning.
    if (const auto sym = find_symbol(name)) {
        // Symbols in this code point range get NoLimits. Large operators go through op_glyph,
        // which also takes the display flag.
        const bool integral = sym->code_point >= 0x222B && sym->code_point <= 0x2230;
        const LimitsMode limits = integral ? LimitsMode::NoLimits : LimitsMode::Default;
        Layout box = sym->large_operator ? op_glyph(sym->code_point, display, size)
                                         : styled_glyph_box(sym->code_point, style, size);
        return {item_of(std::move(box), sym->cls, limits), cmd.next};
    }
    if (is_operator_name(name)) {
        // An operator name is set upright from its own text: "\sin" gives "sin" as an Op.
        return {item_of(upright_run(range_text(i + 1, cmd.next), size), AtomClass::Op), cmd.next};
    }
    // A backslash before any white space is the control space, as before a plain space.
    const bool control_space = cmd.next == i + 2 && is_math_space(chars_[i + 1]);
    if (const auto factor = space_factor(control_space ? std::string_view(" ") : std::string_view(name))) {
        Layout box;
        // The width is size times the factor. no_space keeps automatic spacing off both sides.
        box.width = size * *factor;
        Item item = item_of(std::move(box), AtomClass::Ord);
        item.no_space = true;
        return {std::move(item), cmd.next};
    }
    if (const auto font_style = style_command(name)) {
        // A style command lays out its argument in that style, and parsing resumes past the
        // argument.
        const ArgRange arg = read_arg(cmd.next, end);
        return {item_of(parse_range(arg.start, arg.end, *font_style, level, display, size), AtomClass::Ord),
                arg.next};
    }
    if (name == "operatorname") {
        const ArgRange arg = read_arg(cmd.next, end);
        return {item_of(upright_run(range_text(arg.start, arg.end), size), AtomClass::Op), arg.next};
    }
    if (name == "frac" || name == "dfrac" || name == "tfrac" || name == "binom") {
        return parse_fraction(name, cmd.next, end, style, level, display, size);
    }
    if (name == "sqrt") return parse_sqrt(cmd.next, end, style, level, display, size);
    if (name == "left") return parse_left(cmd.next, end, style, level, display, size);
    // A \right met here yields no item; its delimiter is read only to step past it.
    if (name == "right") return {std::nullopt, read_delim(cmd.next, end).second};
    if (is_accent(name)) return parse_accent(name, cmd.next, end, style, level, display, size);
    if (name == "begin") return parse_environment(cmd.next, end, style, level, display, size);
    if (name == "textcolor" || name == "colorbox") return parse_color(name, cmd.next, end, style, level, display, size);
    if (name == "text") {
        const ArgRange arg = read_arg(cmd.next, end);
        return {item_of(text_run(range_text(arg.start, arg.end), size), AtomClass::Ord), arg.next};
    }
    // An unknown name is recorded and set upright as an Ord, so "\foo" shows "foo". A bare
    // trailing backslash records an empty name and gives an empty box.
    unknown_.push_back(name);
    return {item_of(upright_run(range_text(i + 1, cmd.next), size), AtomClass::Ord), cmd.next};
}

}  // namespace quenlark_math::layout

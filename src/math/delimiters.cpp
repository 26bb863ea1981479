// Glyphs that grow: delimiters stretched around a body and large operators, both from the MATH table's
// vertical variants or glyph assemblies and centred on the math axis.
#include "math/box.h"
#include "math/engine.h"
#include "math/glyph_box.h"
#include "math/grown_sign.h"
#include "math/tables.h"
#include "math/utf32.h"
#include "text/utf8.h"

namespace quenlark_math::layout {

// Skips math spaces and reads one delimiter. An empty or all-space range gives '.', which means no
// delimiter. A backslash command is looked up by name, and an unknown name becomes '.'. Any other
// character is looked up by its UTF-8 form and stands for itself when unmapped. The returned
// position is just past what was read.
std::pair<char32_t, std::size_t> Engine::read_delim(std::size_t start, std::size_t end) const {
    // Clamping `end` keeps every index into chars_ in bounds, even when a caller passes a larger
    // end.
    end = std::min(end, chars_.size());
    if (start >= end) return {U'.', start};
    std::size_t p = start;
    while (p < end && is_math_space(chars_[p])) ++p;
    if (p >= end) return {U'.', p};
    if (chars_[p] == U'\\') {
        const CommandName cmd = read_command(p);
        return {tables::delimiter(cmd.name).value_or(U'.'), cmd.next};
    }
    const char32_t c = chars_[p];
    // Four bytes hold the longest UTF-8 encoding of one code point.
    char buf[4];
    return {tables::delimiter(quenlark_text::encode_utf8(c, buf)).value_or(c), p + 1};
}

// Finds the \right that closes the current \left, counting nested \left and \right pairs. The body
// runs from `start` to the backslash of that \right, and `next` lies after its delimiter. Without
// a match the body runs to `end` and the delimiter is '.'.
RightDelim Engine::read_until_right(std::size_t start, std::size_t end) const {
    end = std::min(end, chars_.size());
    std::size_t depth = 0;
    std::size_t p = start;
    while (p < end) {
        // Braces and other characters do not change depth, so a \right inside a brace group still
        // closes the \left.
        if (chars_[p] != U'\\') {
            ++p;
            continue;
        }
        const CommandName cmd = read_command(p);
        if (cmd.name == "left") {
            ++depth;
        } else if (cmd.name == "right") {
            if (depth > 0) {
                --depth;
            } else {
                const auto [delim, next] = read_delim(cmd.next, end);
                return {delim, start, p, next};
            }
        }
        // Jumping past the whole command keeps its letters from being scanned again.
        p = cmd.next;
    }
    return {U'.', start, end, end};
}

// Runs after "\left": it reads the left delimiter, finds the matching right one and lays out the
// body between them in the same style, level and size. The result is an Inner atom, and parsing
// resumes after the right delimiter.
std::pair<Item, std::size_t> Engine::parse_left(std::size_t next, std::size_t end, FontStyle style,
                                                std::uint32_t level, bool display, float size) {
    const auto [left, p] = read_delim(next, end);
    const RightDelim right = read_until_right(p, end);
    Layout body = parse_range(right.body_start, right.body_end, style, level, display, size);
    Item item;
    item.layout = make_delim(std::move(body), left, size, right.delim);
    item.cls = AtomClass::Inner;
    return {std::move(item), right.next};
}

Layout Engine::make_delim(Layout&& body, char32_t left, float size, char32_t right) const {
    const float a = axis_height(size);
    // h is the body's larger reach from the math axis, above it or below it, and never negative.
    // For example, ascent 10, depth 4 and axis 2.5 give 7.5 above and 6.5 below, so h is 7.5 and
    // target is 15.
    const float h = max_ignoring_nan(0.0f, max_ignoring_nan(body.ascent - a, body.depth + a));
    const float target = 2.0f * h;
    const float gap = 0.05f * size;
    Layout out;
    float x = 0.0f;
    bool first_set = false;
    if (left != U'.') {
        Layout l = stretchy_delim(left, size, target, a);
        // The left delimiter supplies the first glyph record, so that spacing before the group
        // sees the delimiter rather than the body.
        out.first = l.first;
        first_set = true;
        out.ascent = max_ignoring_nan(0.0f, l.ascent);
        out.depth = max_ignoring_nan(0.0f, l.depth);
        const float w = l.width;
        place(out.draws, std::move(l.draws), 0.0f, 0.0f);
        x = w + gap;
    }
    out.ascent = max_ignoring_nan(out.ascent, body.ascent);
    out.depth = max_ignoring_nan(out.depth, body.depth);
    if (!first_set) out.first = body.first;
    out.last = body.last;
    out.italic = body.italic;
    const float bw = body.width;
    place(out.draws, std::move(body.draws), x, 0.0f);
    x = x + bw;
    // A '.' side adds neither a glyph nor a gap.
    if (right != U'.') {
        x = x + gap;
        Layout r = stretchy_delim(right, size, target, a);
        out.ascent = max_ignoring_nan(out.ascent, r.ascent);
        out.depth = max_ignoring_nan(out.depth, r.depth);
        out.last = r.last;
        out.italic = r.italic;
        const float w = r.width;
        place(out.draws, std::move(r.draws), x, 0.0f);
        x = x + w;
    }
    out.width = x;
    return out;
}

namespace {

// The sign of c grown to `target` (none: the base glyph) and centred on the axis. The base glyph is drawn
// as a glyph run; a variant or an assembly as one outline.
GrownSign centred_sign(const MathFont& math, const MathFont* fallback, char32_t c, float size,
                       std::optional<float> target, float a, Layout& box) {
    const MathFont& face = face_for(math, fallback, c);
    const std::uint16_t g = face.real_glyph(c).value_or(0);
    GrownSign sign = grow_sign(face, g, size, target);
    // dy moves the sign so that the midpoint of top and bottom lands on the axis. For example, top
    // 12, bottom -4 and axis 2.5 give dy = 1.5, so the ascent is 10.5 and the depth 5.5.
    const float dy = (sign.top + sign.bottom) / 2.0f - a;
    if (sign.is_base()) {
        box.draws.push_back(DrawGlyphs{single_glyph_run(face.font(), g, sign.advance, size, c), 0.0f, dy, {}});
    } else {
        box.draws.push_back(DrawFill{sign_outline(sign, size, 0.0, double{dy}), {}});
    }
    box.width = sign.advance;
    box.ascent = max_ignoring_nan(0.0f, sign.top - dy);
    box.depth = max_ignoring_nan(0.0f, dy - sign.bottom);
    return sign;
}

}  // namespace

// Same as centred_sign, keeping only the box and dropping the sign's own data.
Layout Engine::stretchy_delim(char32_t c, float size, float target, float axis) const {
    Layout box;
    centred_sign(math_, fallback_, c, size, target, axis, box);
    return box;
}

// Only display style grows the operator. The target comes from the font's DisplayOperatorMinHeight
// in font units, so 1300 units at size 10 in a 1000-unit em give 13. Without that constant the
// target is 1.4 × size. In text style the target stays empty and the base glyph is used.
Layout Engine::op_glyph(char32_t c, bool display, float size) const {
    const float a = axis_height(size);
    std::optional<float> target;
    if (display) {
        const auto min_height = math_constant_u16(math_, constant::DisplayOperatorMinHeight);
        const bool has_constants = math_.constants().has_value();
        // A missing constants table, or a zero or absent value, falls back to 1.4 × size.
        if (has_constants && min_height && *min_height > 0) {
            target = static_cast<float>(*min_height) * size / math_.units_per_em();
        } else {
            target = 1.4f * size;
        }
    }
    Layout box;
    const GrownSign sign = centred_sign(math_, fallback_, c, size, target, a, box);
    box.italic = sign.italic;
    // Kerning reads the primary math font, so a fallback glyph carries no glyph record.
    if (sign.is_base() && sign.face == &math_) {
        // A grown variant or assembly is drawn as one outline, so it leaves first and last unset
        // too.
        box.first = GlyphAt{sign.base, size};
        box.last = GlyphAt{sign.base, size};
    }
    return box;
}

}  // namespace quenlark_math::layout

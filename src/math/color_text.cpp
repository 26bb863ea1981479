// Colours inside math ("textcolor", "colorbox" and their hex colour argument) and upright body text ("text").
#include "math/box.h"
#include "math/color_arg.h"
#include "math/engine.h"
#include "text/shape.h"
#include "math/utf32.h"
#include "text/utf8.h"
#include "text/vmetrics.h"

namespace quenlark_math::layout {
namespace {

// The value of one hex digit in either case; any other character gives nullopt.
std::optional<std::uint8_t> hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<std::uint8_t>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<std::uint8_t>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<std::uint8_t>(c - U'A' + 10);
    return std::nullopt;
}

// Both helpers assume the caller has already checked these characters. One digit times 17 repeats
// it, so 'a' gives 170, the same as "aa".
std::uint8_t hex_alpha_digit(std::u32string_view s) { return static_cast<std::uint8_t>(*hex_digit(s[3]) * 17); }
std::uint8_t hex_alpha_pair(std::u32string_view s) {
    return static_cast<std::uint8_t>(*hex_digit(s[6]) * 16 + *hex_digit(s[7]));
}

}  // namespace

// Trims white space, drops one leading '#', rejects any non-hex character, then decides by length.
// "#" alone or five digits give nullopt, and so does "##abc", because its second '#' remains.
std::optional<Color> parse_hex_color(std::u32string_view s) {
    while (!s.empty() && quenlark_text::is_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && quenlark_text::is_white_space(s.back())) s.remove_suffix(1);
    if (!s.empty() && s.front() == U'#') s.remove_prefix(1);
    for (const char32_t c : s) {
        if (!hex_digit(c)) return std::nullopt;
    }
    const auto d = [&](std::size_t i) { return *hex_digit(s[i]); };
    switch (s.size()) {
        case 3:
        case 4:
            // Short forms repeat each digit: "#f80" gives 255, 136, 0 with alpha 255.
            return Color{static_cast<std::uint8_t>(d(0) * 17), static_cast<std::uint8_t>(d(1) * 17),
                         static_cast<std::uint8_t>(d(2) * 17), s.size() == 4 ? hex_alpha_digit(s) : std::uint8_t{255}};
        case 6:
        case 8:
            // Each pair is the high digit times 16 plus the low digit: "#336699cc" gives 51, 102,
            // 153 with alpha 204.
            return Color{static_cast<std::uint8_t>(d(0) * 16 + d(1)), static_cast<std::uint8_t>(d(2) * 16 + d(3)),
                         static_cast<std::uint8_t>(d(4) * 16 + d(5)), s.size() == 8 ? hex_alpha_pair(s) : std::uint8_t{255}};
        default: return std::nullopt;
    }
}

std::pair<Item, std::size_t> Engine::parse_color(std::string_view name, std::size_t next, std::size_t end,
                                                 FontStyle style, std::uint32_t level, bool display, float size) {
    const ArgRange color_arg = read_arg(next, end);
    const ArgRange body = read_arg(color_arg.next, end);
    // The body is laid out whatever the colour; an invalid colour leaves it uncoloured and
    // unboxed.
    Layout b = parse_range(body.start, body.end, style, level, display, size);
    const auto color = parse_hex_color(range_text(color_arg.start, color_arg.end));
    if (color && name == "textcolor") {
        // Every draw, also those of boxes placed whole.
        std::vector<std::vector<Draw>*> lists{&b.draws};
        // An explicit stack walks nested boxes without recursion. Any draw not of the three other
        // kinds is taken as a DrawBox.
        while (!lists.empty()) {
            std::vector<Draw>* list = lists.back();
            lists.pop_back();
            for (auto& d : *list) {
                std::optional<Color>* own = nullptr;
                if (auto* g = std::get_if<DrawGlyphs>(&d)) {
                    own = &g->color;
                } else if (auto* f = std::get_if<DrawFill>(&d)) {
                    own = &f->color;
                } else if (auto* s = std::get_if<DrawStroke>(&d)) {
                    own = &s->color;
                } else {
                    lists.push_back(&std::get<DrawBox>(d).draws);
                    continue;
                }
                // Only an unset colour is filled in, so a colour set inside the body, such as a
                // nested textcolor laid out first, wins.
                if (!*own) *own = *color;
            }
        }
    } else if (color) {
        // The rectangle is padded by 0.1 size and drawn first, so the body lies over it; the box
        // metrics do not grow. Size 10, width 20, ascent 7 and depth 2 give corners (-1, -8) and
        // (21, 3).
        const float pad = 0.1f * size;
        std::vector<Draw> draws;
        draws.reserve(b.draws.size() + 1);
        draws.push_back(DrawFill{rect_path(-pad, -b.ascent - pad, b.width + pad, b.depth + pad), *color});
        for (auto& d : b.draws) draws.push_back(std::move(d));
        b.draws = std::move(draws);
    }
    Item item;
    item.layout = std::move(b);
    return {std::move(item), body.next};
}

Layout Engine::text_run(std::u32string_view text, float size) const {
    // The bold and italic flags pick one of four faces; bold alone gives index 2.
    const FontData& face = *fonts_.faces[2 * (fonts_.bold ? 1 : 0) + (fonts_.italic ? 1 : 0)];
    // One face, but cut into pieces by direction and script like plain text.
    std::vector<GlyphRun> runs = quenlark_text::shape_with_fallback(face, {}, size, to_utf8(text));
    float width = 0.0f;
    for (const auto& run : runs) {
        for (const auto& g : run.glyphs) width = width + g.advance;
    }
    const auto m = quenlark_text::font_vmetrics(face, size);
    Layout box;
    box.width = width;
    // Ascent and depth come from the face, not the glyphs, so even empty text has the face's
    // height.
    box.ascent = m.ascent;
    box.depth = m.descent;
    for (auto& run : runs) box.draws.push_back(DrawGlyphs{std::move(run), 0.0f, 0.0f, {}});
    return box;
}

}  // namespace quenlark_math::layout

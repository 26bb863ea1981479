// Accents drawn as strokes and small squares over their argument (no accent glyph of any font is used).
#include <array>
#include <span>

#include "math/box.h"
#include "math/engine.h"

namespace quenlark_math::layout {
namespace {

struct Pt {
    float x, y;
};

// An open polyline through the points, stroked with the given width.
Draw stroke_poly(std::span<const Pt> pts, float width) {
    // Only the first point starts the path and every later one adds a straight segment, so one
    // point gives a lone move, and an empty span gives an empty path.
    BezierPath path;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const quenlark_core::Point p{double{pts[i].x}, double{pts[i].y}};
        if (i == 0) {
            path.move_to(p);
        } else {
            path.line_to(p);
        }
    }
    return DrawStroke{std::move(path), width, {}};
}

// Lets the accents below pass their points as a brace list, whose storage lasts for the whole
// call.
Draw stroke_poly(std::initializer_list<Pt> pts, float width) { return stroke_poly(std::span(pts.begin(), pts.size()), width); }

// A filled axis-aligned square of side 2 * half, centred on (cx, cy).
Draw square(float cx, float cy, float half) { return DrawFill{rect_path(cx - half, cy - half, cx + half, cy + half), {}}; }

}  // namespace

std::pair<Item, std::size_t> Engine::parse_accent(std::string_view name, std::size_t next, std::size_t end,
                                                  FontStyle style, std::uint32_t level, bool display, float size) {
    const ArgRange arg = read_arg(next, end);
    Layout b = parse_range(arg.start, arg.end, style, level, display, size);

    const bool wide = name == "bar" || name == "overline" || name == "widehat" || name == "widetilde";
    // y grows downward: the accent band starts 0.05 size above the argument's top and is 0.16 size
    // tall. For size 10 and ascent 7 this gives bottom -7.5, top -9.1 and mid -8.3.
    const float bottom = -(b.ascent + 0.05f * size);
    const float top = bottom - 0.16f * size;
    const float mid = (top + bottom) / 2.0f;
    const float cx = b.width / 2.0f;
    // Wide accents cover the whole argument and at least 0.4 size. The others take 0.9 of its
    // width, kept between 0.3 and 0.66 size. At size 10, width 2 gives 3 and width 20 gives 6.6.
    const float aw = wide ? max_ignoring_nan(b.width, 0.4f * size)
                          : min_ignoring_nan(max_ignoring_nan(0.9f * b.width, 0.3f * size), 0.66f * size);
    const float x0 = cx - aw / 2.0f;
    const float x1 = cx + aw / 2.0f;
    // The stroke is 0.055 size wide but never thinner than 0.7.
    const float lw = max_ignoring_nan(0.055f * size, 0.7f);

    std::vector<Draw> accent;
    if (name == "bar" || name == "overline") {
        accent.push_back(stroke_poly({{x0, bottom}, {x1, bottom}}, lw));
    } else if (name == "hat" || name == "widehat") {
        accent.push_back(stroke_poly({{x0, bottom}, {cx, top}, {x1, bottom}}, lw));
    } else if (name == "check") {
        accent.push_back(stroke_poly({{x0, top}, {cx, bottom}, {x1, top}}, lw));
    } else if (name == "tilde" || name == "widetilde") {
        accent.push_back(stroke_poly(
            {{x0, mid}, {x0 + 0.25f * aw, top}, {cx, mid}, {x1 - 0.25f * aw, bottom}, {x1, mid}}, lw));
    } else if (name == "breve") {
        accent.push_back(
            stroke_poly({{x0, top}, {x0 + 0.22f * aw, bottom}, {x1 - 0.22f * aw, bottom}, {x1, top}}, lw));
    } else if (name == "acute") {
        accent.push_back(stroke_poly({{cx - 0.28f * aw, bottom}, {cx + 0.28f * aw, top}}, lw));
    } else if (name == "grave") {
        accent.push_back(stroke_poly({{cx - 0.28f * aw, top}, {cx + 0.28f * aw, bottom}}, lw));
    } else if (name == "vec") {
        // The arrow head is at most 0.34 of the accent width and at most 0.22 size long, and it
        // opens 0.088 size to each side of the shaft.
        const float hd = min_ignoring_nan(0.34f * aw, 0.22f * size);
        const float spread = 0.55f * 0.16f * size;
        accent.push_back(stroke_poly({{x0, mid}, {x1, mid}}, lw));
        accent.push_back(stroke_poly({{x1 - hd, mid - spread}, {x1, mid}, {x1 - hd, mid + spread}}, lw));
    } else if (name == "dot") {
        accent.push_back(square(cx, mid, 1.1f * lw));
    } else {  // ddot
        accent.push_back(square(cx - 0.26f * aw, mid, 1.1f * lw));
        accent.push_back(square(cx + 0.26f * aw, mid, 1.1f * lw));
    }

    Layout out;
    out.width = b.width;
    // 0.21 size is the 0.05 gap plus the 0.16 band, so the ascent reaches the accent's top. The
    // width stays the argument's, even where a narrow argument's accent is wider.
    out.ascent = b.ascent + 0.21f * size;
    out.depth = b.depth;
    place(out.draws, std::move(b.draws), 0.0f, 0.0f);
    for (auto& d : accent) out.draws.push_back(std::move(d));
    Item item;
    item.layout = std::move(out);
    return {std::move(item), arg.next};
}

}  // namespace quenlark_math::layout

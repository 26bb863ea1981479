#include "math/grown_sign.h"

#include "math/box.h"
#include "math/glyph_assembly.h"
#include "math/glyph_box.h"

namespace quenlark_math::layout {
namespace {

GrownSign single_glyph(const MathFont& face, std::uint16_t base, std::uint16_t glyph, float size) {
    GrownSign sign;
    sign.face = &face;
    sign.base = base;
    sign.glyph = glyph;
    const VerticalExtent e = vertical_extent(face, glyph, size);
    sign.top = e.top;
    sign.bottom = e.bottom;
    sign.advance = face.advance(glyph, size);
    sign.italic = face.italic(glyph, size);
    return sign;
}

// The parts stand on one another by their ink: each part's lowest outline point lies at the start of its
// place in the assembly, so the assembly's ink runs from 0 to its length whatever the parts' own origins.
std::optional<GrownSign> assembled(const MathFont& face, std::uint16_t base, float size, float target) {
    const auto assembly = face.vertical_assembly(base);
    if (!assembly) return std::nullopt;
    const float s = size / face.units_per_em();
    const auto layout = lay_out_assembly(*assembly, s, face.min_connector_overlap(), target);
    if (!layout) return std::nullopt;
    GrownSign sign;
    sign.face = &face;
    sign.base = base;
    sign.glyph = base;
    sign.italic = assembly->italic * s;
    // The few glyphs of an assembly are measured once each, not once per copy.
    struct Measured {
        std::uint16_t glyph;
        float ink_bottom, ink_top, advance;
    };
    std::vector<Measured> measured;
    const auto measure = [&](std::uint16_t glyph) {
        for (const Measured& m : measured) {
            if (m.glyph == glyph) return m;
        }
        const auto b = face.bounds(glyph);
        measured.push_back({glyph, b ? b->y_min * s : 0.0f, b ? b->y_max * s : 0.0f, face.advance(glyph, size)});
        return measured.back();
    };
    sign.parts.reserve(layout->parts.size());
    for (const PlacedPart& p : layout->parts) {
        const Measured m = measure(p.glyph);
        sign.parts.push_back({p.glyph, p.offset - m.ink_bottom});
        sign.top = max_ignoring_nan(sign.top, p.offset + (m.ink_top - m.ink_bottom));
        sign.advance = max_ignoring_nan(sign.advance, m.advance);
    }
    return sign;
}

// A part's outline at the origin (y down) at one size. `bars` tells that every contour is an upright
// rectangle as tall as the glyph's ink: the extenders of the fonts carried here are such bars, and copies
// of one that stand on one another without a gap cover exactly the bar stretched over them all.
struct PartShape {
    std::uint16_t glyph = 0;
    BezierPath path;
    double top = 0.0;  // the outline's highest and lowest y (y down, top < bottom)
    double bottom = 0.0;
    bool bars = false;
};

// Four corners of which two lie on the top and two on the bottom, each side upright or level.
bool is_upright_rectangle(const std::vector<quenlark_core::Point>& corners, double top, double bottom) {
    if (corners.size() != 4) return false;
    int on_top = 0;
    int on_bottom = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const quenlark_core::Point a = corners[i];
        const quenlark_core::Point b = corners[(i + 1) % 4];
        if ((a.x == b.x) == (a.y == b.y)) return false;  // a slanted side, or two equal corners
        on_top += a.y == top ? 1 : 0;
        on_bottom += a.y == bottom ? 1 : 0;
    }
    return on_top == 2 && on_bottom == 2;
}

bool all_bars(const BezierPath& path, double top, double bottom) {
    std::vector<quenlark_core::Point> corners;
    bool any = false;
    const auto contour_is_bar = [&] {
        if (corners.size() == 5 && corners.front() == corners.back()) corners.pop_back();
        const bool bar = is_upright_rectangle(corners, top, bottom);
        corners.clear();
        return bar;
    };
    for (const auto& e : path.elements) {
        if (e.verb == quenlark_core::PathVerb::MoveTo) {
            if (!corners.empty() && !contour_is_bar()) return false;
            any = true;
        } else if (e.verb == quenlark_core::PathVerb::QuadTo || e.verb == quenlark_core::PathVerb::CurveTo) {
            return false;
        }
        if (e.verb != quenlark_core::PathVerb::ClosePath) corners.push_back(e.pts[0]);
    }
    return any && (corners.empty() || contour_is_bar());
}

PartShape part_shape(const MathFont& face, std::uint16_t glyph, double scale) {
    Outliner pen;
    pen.scale = scale;
    face.outline(glyph, pen);
    PartShape shape;
    shape.glyph = glyph;
    shape.path = std::move(pen.path);
    bool first = true;
    for (const auto& e : shape.path.elements) {
        for (std::size_t k = 0; k < quenlark_core::point_count(e.verb); ++k) {
            shape.top = first ? e.pts[k].y : std::fmin(shape.top, e.pts[k].y);
            shape.bottom = first ? e.pts[k].y : std::fmax(shape.bottom, e.pts[k].y);
            first = false;
        }
    }
    shape.bars = all_bars(shape.path, shape.top, shape.bottom);
    return shape;
}

// Appends the shape moved by (dx, dy), its top corners moved up further by `stretch` (0 for a shape that
// is not stretched).
void append_moved(BezierPath& out, const PartShape& shape, double dx, double dy, double stretch) {
    for (auto e : shape.path.elements) {
        for (std::size_t k = 0; k < quenlark_core::point_count(e.verb); ++k) {
            const bool raised = stretch != 0.0 && e.pts[k].y == shape.top;
            e.pts[k].x += dx;
            e.pts[k].y += raised ? dy + stretch : dy;
        }
        out.elements.push_back(e);
    }
}

// Twice the area enclosed by the path's contours, each closed back to its start, with its control points
// taken as corners: positive for contours that turn right along their top edge in y-down coordinates.
double signed_area(const BezierPath& path) {
    double area = 0.0;
    quenlark_core::Point start{};
    quenlark_core::Point previous{};
    bool open = false;
    const auto edge = [&](quenlark_core::Point a, quenlark_core::Point b) { area += a.x * b.y - b.x * a.y; };
    for (const auto& e : path.elements) {
        if (e.verb == quenlark_core::PathVerb::MoveTo) {
            if (open) edge(previous, start);
            start = previous = e.pts[0];
            open = true;
            continue;
        }
        for (std::size_t k = 0; k < quenlark_core::point_count(e.verb); ++k) {
            edge(previous, e.pts[k]);
            previous = e.pts[k];
        }
    }
    if (open) edge(previous, start);
    return area;
}

}  // namespace

GrownSign grow_sign(const MathFont& face, std::uint16_t base, float size, std::optional<float> target) {
    if (!target) return single_glyph(face, base, base, size);
    if (const auto v = face.reaching_variant(base, size, *target)) return single_glyph(face, base, *v, size);
    if (auto sign = assembled(face, base, size, *target)) return std::move(*sign);
    return single_glyph(face, base, face.vertical_variant(base, size, *target), size);
}

BezierPath sign_outline(const GrownSign& sign, float size, double ox, double oy) {
    const double s = double{size / sign.face->units_per_em()};
    if (!sign.assembled()) {
        Outliner pen;
        pen.ox = ox;
        pen.oy = oy;
        pen.scale = s;
        sign.face->outline(sign.glyph, pen);
        return std::move(pen.path);
    }
    std::vector<PartShape> shapes;
    const auto shape_of = [&](std::uint16_t glyph) -> const PartShape& {
        for (const PartShape& shape : shapes) {
            if (shape.glyph == glyph) return shape;
        }
        shapes.push_back(part_shape(*sign.face, glyph, s));
        return shapes.back();
    };
    BezierPath out;
    const std::vector<SignPart>& parts = sign.parts;
    for (std::size_t i = 0; i < parts.size();) {
        const PartShape& shape = shape_of(parts[i].glyph);
        // A run of copies of a bar, each reaching the one below it, is filled by the bar stretched over it.
        // Copies that only touch (no overlap at their joint) reach one another too: the part's advance (in
        // single precision) and its scaled outline may differ in their last bits.
        std::size_t last = i;
        if (shape.bars) {
            const double reach = (shape.bottom - shape.top) * (1.0 + 1e-6);
            while (last + 1 < parts.size() && parts[last + 1].glyph == parts[i].glyph &&
                   double{parts[last + 1].rise} - double{parts[last].rise} <= reach) {
                ++last;
            }
        }
        const double dy = oy - double{parts[i].rise};
        const double stretch = double{parts[i].rise} - double{parts[last].rise};
        append_moved(out, shape, ox, dy, stretch);
        i = last + 1;
    }
    return out;
}

void append_rect_turning_with(BezierPath& path, float x0, float y0, float x1, float y1) {
    // rect_path turns with a positive area in y-down coordinates (right along the top edge, then down).
    if (signed_area(path) >= 0.0) {
        path.elements.append(rect_path(x0, y0, x1, y1).elements);
        return;
    }
    path.move_to({double{x0}, double{y0}});
    path.line_to({double{x0}, double{y1}});
    path.line_to({double{x1}, double{y1}});
    path.line_to({double{x1}, double{y0}});
    path.close();
}

}  // namespace quenlark_math::layout

/*
 * Lays out text with dollar-delimited math through the math layout driver and turns the result
 * into scene nodes. Each call builds a CallFonts holding the body faces and the math font record
 * made from them, copies that record into the driver's FontSet, and runs one layout. math_nodes
 * then flattens the drawing list and converts each draw into a text or path node, offset by the
 * call's origin.
 */
#include "typeset/math_text.h"

#include "fonts/body_fonts.h"
#include "fonts/math_fonts.h"
#include "math/box.h"
#include "math/driver.h"

namespace quenlark::typeset {

using quenlark::fonts::MathFonts;
using quenlark::fonts::body_faces;
using quenlark::fonts::math_font;
using quenlark::fonts::math_fonts;

namespace {

namespace ml = quenlark_math::layout;

ml::FontSet font_set(const MathFonts& f) {
    ml::FontSet s;
    s.faces = f.faces;
    s.fallback = f.fallback;
    s.symbol = f.symbol;
    s.stix_fallback = f.stix_fallback;
    s.math = f.math;
    s.bold = f.bold;
    s.italic = f.italic;
    s.stix = f.stix;
    return s;
}

// The body faces and the record that references them, alive together for one call.
struct CallFonts {
    // This is declared before fonts so it is built first, because members are initialized in
    // declaration order and fonts is made from body.
    std::array<quenlark_core::FontData, 4> body;
    MathFonts fonts;
    explicit CallFonts(std::string_view selector) : body(body_faces()), fonts(math_fonts(math_font(), body, selector)) {}
    // Copying is barred, so no copy can carry a fonts record tied to another object's body array.
    CallFonts(const CallFonts&) = delete;
    CallFonts& operator=(const CallFonts&) = delete;
};

// A draw of a flattened list (no `DrawBox`) as a scene node.
quenlark_core::Node node_of(ml::Draw&& draw, float x, float y, quenlark_core::Color call_color) {
    using quenlark_core::Node;
    // A glyph draw becomes a text node carrying its one run, shifted by the draw's own dx and dy.
    // A draw with no color takes the call's color.
    if (auto* g = std::get_if<ml::DrawGlyphs>(&draw)) {
        quenlark_core::TextNode t;
        t.x = static_cast<double>(x + g->dx);
        t.y = static_cast<double>(y + g->dy);
        t.color = g->color.value_or(call_color);
        t.runs.push_back(std::move(g->run));
        return Node{std::move(t)};
    }
    quenlark_core::PathNode p;
    if (auto* f = std::get_if<ml::DrawFill>(&draw)) {
        p.path = ml::translate_path(f->path, f->offset.x + double{x}, f->offset.y + double{y});
        p.fill = f->color.value_or(call_color);
    } else {
        // Anything that is neither glyphs nor a fill is read as a stroke. std::get throws if the
        // draw holds any other alternative.
        auto& s = std::get<ml::DrawStroke>(draw);
        p.path = ml::translate_path(s.path, s.offset.x + double{x}, s.offset.y + double{y});
        quenlark_core::Stroke stroke;
        stroke.width = double{s.width};
        stroke.color = s.color.value_or(call_color);
        // Every math stroke is drawn with round caps and round joins.
        stroke.cap = quenlark_core::LineCap::Round;
        stroke.join = quenlark_core::LineJoin::Round;
        p.stroke = stroke;
    }
    return Node{std::move(p)};
}

}  // namespace

ml::Layout math_layout(std::string_view text, float size, std::string_view font) {
    const CallFonts call(font);
    return ml::build_layout(font_set(call.fonts), text, size);
}

std::vector<quenlark_core::Node> math_nodes(double x, double y, std::string_view text, float size,
                                            quenlark_core::Color color, std::string_view font) {
    // The layout is a temporary, so its draws are moved out rather than copied before flattening.
    std::vector<ml::Draw> draws = ml::flatten(std::move(math_layout(text, size, font).draws));
    const auto fx = static_cast<float>(x);
    const auto fy = static_cast<float>(y);
    std::vector<quenlark_core::Node> nodes;
    nodes.reserve(draws.size());
    for (auto& d : draws) nodes.push_back(node_of(std::move(d), fx, fy, color));
    return nodes;
}

std::vector<std::string> math_unknown_commands(std::string_view text, float size, std::string_view font) {
    const CallFonts call(font);
    return ml::unknown_commands(font_set(call.fonts), text, size);
}

}  // namespace quenlark::typeset

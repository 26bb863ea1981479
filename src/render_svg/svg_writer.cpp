/*
 * Turns a scene's node tree into SVG markup in one pass. render_node sends each node to the write
 * method of its kind, and write_group sends its children back to render_node, so elements come out
 * in drawing order. Drawn elements go to body_, while clip paths and marker templates go to
 * definitions_ under ids from next_clip_ and next_marker_, which are unique within one writer.
 * write_text only looks families up in the font table, which is held by reference. That table
 * should therefore be filled by collect_fonts beforehand, or every run falls back to sans-serif,
 * and it must outlive the writer.
 */
#include "render_svg/svg_writer.h"

#include <algorithm>
#include <string_view>

#include "common/format_number.h"
#include "core/embedded_raster_size.h"
#include "core/geometry.h"
#include "render_svg/base64.h"
#include "render_svg/embedded_png.h"
#include "render_svg/path_data.h"
#include "render_svg/run_placement.h"
#include "render_svg/svg_format.h"
#include "render_svg/xml_text.h"

namespace quenlark::svg {

namespace {

using namespace quenlark_core;

// Attribute values are produced by this writer alone (numbers, colours, ids, data URLs), so none can hold
// a quotation mark, '&' or '<' and they are written unescaped.
void begin_attr(std::string& out, std::string_view name) {
    out += ' ';
    out += name;
    out += "=\"";
}

void attr(std::string& out, std::string_view name, std::string_view value) {
    begin_attr(out, name);
    out += value;
    out += '"';
}

void attr_f3(std::string& out, std::string_view name, double v) {
    begin_attr(out, name);
    append_f3(out, v);
    out += '"';
}

void attr_color(std::string& out, std::string_view name, Color c) {
    begin_attr(out, name);
    append_color(out, c);
    out += '"';
}

// SVG treats a missing opacity as 1, so only a colour with alpha below 255 adds the attribute;
// alpha 128 writes 0.502.
void attr_opacity_unless_opaque(std::string& out, std::string_view name, Color c) {
    if (c.a == 255) return;
    begin_attr(out, name);
    append_opacity(out, c);
    out += '"';
}

// An absent fill must be written as none, since SVG would otherwise paint the shape with its
// default black fill.
void append_fill_attrs(std::string& out, const std::optional<Color>& fill, bool evenodd) {
    if (fill) {
        attr_color(out, "fill", *fill);
        attr_opacity_unless_opaque(out, "fill-opacity", *fill);
    } else {
        attr(out, "fill", "none");
    }
    if (evenodd) attr(out, "fill-rule", "evenodd");
}

// Butt caps and miter joins are SVG's defaults and write nothing; an absent stroke writes none.
void append_stroke_attrs(std::string& out, const std::optional<Stroke>& stroke, bool with_dash) {
    if (!stroke) {
        attr(out, "stroke", "none");
        return;
    }
    attr_color(out, "stroke", stroke->color);
    attr_f3(out, "stroke-width", stroke->width);
    attr_opacity_unless_opaque(out, "stroke-opacity", stroke->color);
    if (stroke->cap == LineCap::Round) attr(out, "stroke-linecap", "round");
    if (stroke->cap == LineCap::Square) attr(out, "stroke-linecap", "square");
    if (stroke->join == LineJoin::Round) attr(out, "stroke-linejoin", "round");
    if (stroke->join == LineJoin::Bevel) attr(out, "stroke-linejoin", "bevel");
    if (with_dash && stroke->dash) {
        begin_attr(out, "stroke-dasharray");
        // Dash lengths come out comma-separated, so a pattern of 3 and 1.5 gives "3.000,1.500".
        for (std::size_t k = 0; k < stroke->dash->size(); ++k) {
            if (k) out += ',';
            append_f3(out, (*stroke->dash)[k]);
        }
        out += '"';
    }
}

// One glyph coordinate list: origin plus each glyph's offset, in double precision.
template <class Offset>
void attr_glyph_coords(std::string& out, std::string_view name, double origin, const GlyphRun& run, Offset offset) {
    begin_attr(out, name);
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
        if (k) out += ' ';
        // An origin of 10 with offsets 0, 6.5 and 13 gives "10.000 16.500 23.000".
        append_f3(out, origin + static_cast<double>(offset(run.glyphs[k])));
    }
    out += '"';
}

}  // namespace

void SvgWriter::render_node(const Node& node) {
    std::visit(
        [this](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, PathNode>) write_path(payload);
            else if constexpr (std::is_same_v<T, TextNode>) write_text(payload);
            else if constexpr (std::is_same_v<T, ImageNode>) write_image(payload);
            else if constexpr (std::is_same_v<T, MarkersNode>) write_markers(payload);
            else write_group(payload);
        },
        node.value);
}

void SvgWriter::write_path(const PathNode& node) {
    body_ += "<path";
    begin_attr(body_, "d");
    append_path_data(body_, node.path);
    body_ += '"';
    append_fill_attrs(body_, node.fill, node.evenodd);
    append_stroke_attrs(body_, node.stroke, true);
    body_ += "/>\n";
}

void SvgWriter::write_text(const TextNode& node) {
    for (const auto& run : node.runs) {
        // A run without glyphs writes no element, though collect_fonts has already given its face
        // a family.
        if (run.glyphs.empty()) continue;
        body_ += "<text";
        // With per-glyph placement, every glyph gets its own coordinate from its offsets;
        // otherwise only the run's start is written and the viewer advances the glyphs itself.
        const bool per_glyph = glyph_per_character(run);
        if (per_glyph) {
            attr_glyph_coords(body_, "x", node.x, run, [](const PositionedGlyph& g) { return g.x; });
            attr_glyph_coords(body_, "y", node.y, run, [](const PositionedGlyph& g) { return g.y; });
        } else {
            const RunStart start = run_start(run, run.right_to_left);
            attr_f3(body_, "x", node.x + start.x);
            attr_f3(body_, "y", node.y + start.y);
        }
        const std::string* family = family_of(fonts_, run.font);
        begin_attr(body_, "font-family");
        body_ += '\'';
        // A face missing from the table falls back to sans-serif; the generic family after the
        // quoted name also serves a viewer that cannot load the embedded face.
        body_ += family ? std::string_view(*family) : std::string_view("sans-serif");
        body_ += "', sans-serif\"";
        begin_attr(body_, "font-size");
        append_shortest(body_, run.size);
        body_ += '"';
        attr_color(body_, "fill", node.color);
        attr_opacity_unless_opaque(body_, "opacity", node.color);
        // Keeps the viewer from collapsing or trimming the run's spaces.
        attr(body_, "xml:space", "preserve");
        if (!per_glyph) {
            // The shaper laid the whole run out in one direction, without reordering: so must the viewer.
            attr(body_, "direction", run.right_to_left ? "rtl" : "ltr");
            attr(body_, "unicode-bidi", "bidi-override");
        }
        body_ += '>';
        append_escaped_text(body_, run.text);
        body_ += "</text>\n";
    }
}

void SvgWriter::write_image(const ImageNode& node) {
    const NormalisedSpan x = placed_span(node.x0, node.x1);
    const NormalisedSpan y = placed_span(node.y0, node.y1);
    const ImageData& own = node.image;
    const auto size = embedded_raster_size(node.x0, node.y0, node.x1, node.y1, transform_, dpi_, own.width,
                                           own.height);
    // When embedded_raster_size, which reads the accumulated transform and the dpi, yields a size,
    // the pixels are resampled to it before encoding; otherwise the image is encoded at its own
    // size.
    const auto png = size ? embedded_png(own.resampled_to(size->width, size->height)) : embedded_png(own);
    // An image that yields no PNG writes no element at all.
    if (!png) return;
    body_ += "<image";
    attr_f3(body_, "x", x.lo);
    attr_f3(body_, "y", y.lo);
    attr_f3(body_, "width", x.hi - x.lo);
    attr_f3(body_, "height", y.hi - y.lo);
    // Stretches the pixels to fill the box exactly, whatever the image's own aspect ratio.
    attr(body_, "preserveAspectRatio", "none");
    begin_attr(body_, "xlink:href");
    body_ += "data:image/png;base64,";
    append_base64(body_, *png);
    body_ += "\"/>\n";
}

void SvgWriter::write_markers(const MarkersNode& node) {
    // An empty marker set writes nothing and uses up no id.
    if (node.positions.empty()) return;
    std::string id = "m";
    // Ids run m0, m1, ... in the order that marker nodes are met.
    id += std::to_string(next_marker_++);
    definitions_ += "<path";
    attr(definitions_, "id", id);
    begin_attr(definitions_, "d");
    append_path_data(definitions_, node.marker);
    definitions_ += "\"/>\n";

    body_ += "<g";
    append_fill_attrs(body_, node.fill, node.evenodd);
    append_stroke_attrs(body_, node.stroke, false);
    body_ += ">\n";
    const std::string href = "#" + id;
    // With colours, the uses stop at the shorter list, so 5 positions and 3 colours write 3 uses.
    const std::size_t count =
        node.colors ? std::min(node.positions.size(), node.colors->size()) : node.positions.size();
    for (std::size_t k = 0; k < count; ++k) {
        body_ += "<use";
        attr(body_, "xlink:href", href);
        attr_f3(body_, "x", node.positions[k].x);
        attr_f3(body_, "y", node.positions[k].y);
        // A fill set on the use element takes precedence over the fill inherited from the group.
        if (node.colors) {
            attr_color(body_, "fill", (*node.colors)[k]);
            attr_opacity_unless_opaque(body_, "fill-opacity", (*node.colors)[k]);
        }
        body_ += "/>\n";
    }
    body_ += "</g>\n";
}

std::string SvgWriter::define_clip(const ClipPath& clip) {
    // Ids run clip0, clip1, ...; the returned id is the one the group's clip-path refers to.
    std::string id = "clip" + std::to_string(next_clip_++);
    definitions_ += "<clipPath";
    attr(definitions_, "id", id);
    // The path's coordinates are read in the user space of the element that uses the clip.
    attr(definitions_, "clipPathUnits", "userSpaceOnUse");
    definitions_ += "><path";
    begin_attr(definitions_, "d");
    append_path_data(definitions_, clip.path);
    definitions_ += '"';
    if (clip.evenodd) attr(definitions_, "clip-rule", "evenodd");
    definitions_ += "/></clipPath>\n";
    return id;
}

void SvgWriter::write_group(const Group& group) {
    body_ += "<g";
    const Affine& m = group.transform;
    if (m != kIdentity) {
        begin_attr(body_, "transform");
        body_ += "matrix(";
        for (std::size_t k = 0; k < m.size(); ++k) {
            if (k) body_ += ',';
            append_f3(body_, m[k]);
        }
        body_ += ")\"";
    }
    if (const auto opacity = group.layer_opacity()) attr_f3(body_, "opacity", *opacity);
    if (group.clip) {
        const std::string id = define_clip(*group.clip);
        attr(body_, "clip-path", "url(#" + id + ")");
    }
    body_ += ">\n";

    // The matrix holds for this group's subtree only, so the outer product is restored once the
    // children are written.
    const Affine saved = transform_;
    transform_ = compose(transform_, m);
    for (const auto& child : group.children) render_node(child);
    transform_ = saved;
    body_ += "</g>\n";
}

}  // namespace quenlark::svg

/*
 * Walks a scene's node tree and draws it onto one PDF page surface. scene_to_pdf creates the
 * document and calls render_into, which opens the page, optionally wraps it in a tagged figure,
 * and hands each top-level node to a PdfRenderer. The renderer dispatches by node type and
 * converts paths, strokes, fills and glyph runs into the surface's types. It tracks the
 * accumulated group transform so images are resampled for the size they are shown at. Fonts are
 * created once per font data and reused across runs.
 */
#include "render_pdf/pdf_render.h"

#include <algorithm>
#include <cmath>

#include "common/format_number.h"
#include "core/embedded_raster_size.h"
#include "core/geometry.h"

namespace quenlark::pdf {

namespace {

using quenlark_core::Affine;
using quenlark_core::PathVerb;

// Builds a path the way the document writer expects it: a move right after a move replaces it, a segment
// after a close reopens a subpath at the last move, and repeated closes collapse.
class PathBuilder {
public:
    void move_to(float x, float y) {
        // Two moves in a row keep only the last, so an empty subpath never reaches the output.
        if (!p_.ops.empty() && p_.ops.back() == PdfPath::Op::Move) {
            p_.coords[p_.coords.size() - 2] = x;
            p_.coords.back() = y;
        } else {
            p_.ops.push_back(PdfPath::Op::Move);
            p_.coords.insert(p_.coords.end(), {x, y});
        }
        move_x_ = cur_x_ = x;
        move_y_ = cur_y_ = y;
        move_required_ = false;
    }
    void line_to(float x, float y) {
        open_subpath_if_needed();
        p_.ops.push_back(PdfPath::Op::Line);
        p_.coords.insert(p_.coords.end(), {x, y});
        cur_x_ = x, cur_y_ = y;
    }
    void quad_to(float cx, float cy, float x, float y) {
        open_subpath_if_needed();
        // Converts the quadratic to the equal cubic, placing each control two thirds of the way
        // from an end point toward the quadratic's control. From (0,0) with control (3,0) to
        // (3,3), this gives controls (2,0) and (3,1).
        constexpr float k = 2.0f / 3.0f;
        cubic(cur_x_ + k * (cx - cur_x_), cur_y_ + k * (cy - cur_y_), x + k * (cx - x), y + k * (cy - y), x, y);
    }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) {
        open_subpath_if_needed();
        cubic(x1, y1, x2, y2, x, y);
    }
    void close() {
        // A close on an empty path or right after another close adds nothing; either way the
        // current point returns to the subpath start.
        if (!p_.ops.empty() && p_.ops.back() != PdfPath::Op::Close) p_.ops.push_back(PdfPath::Op::Close);
        move_required_ = true;
        cur_x_ = move_x_, cur_y_ = move_y_;
    }
    std::optional<PdfPath> finish() {
        // Fewer than two ops is at most a lone move, so there is nothing to draw.
        if (p_.ops.size() < 2) return std::nullopt;
        float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (std::size_t i = 0; i + 1 < p_.coords.size(); i += 2) {
            const float x = p_.coords[i], y = p_.coords[i + 1];
            // Any non-finite coordinate drops the whole path, and so does a box whose width or
            // height overflows float.
            if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        if (!std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return std::nullopt;
        // The box covers control points too, so it can be larger than the drawn curve but never
        // smaller.
        p_.x0 = x0, p_.y0 = y0, p_.x1 = x1, p_.y1 = y1;
        return std::move(p_);
    }

private:
    void open_subpath_if_needed() {
        // After a close, or before any move, a segment first reopens at the last move point, which
        // is (0,0) when there has been no move.
        if (move_required_) move_to(move_x_, move_y_);
    }
    void cubic(float x1, float y1, float x2, float y2, float x, float y) {
        p_.ops.push_back(PdfPath::Op::Cubic);
        p_.coords.insert(p_.coords.end(), {x1, y1, x2, y2, x, y});
        cur_x_ = x, cur_y_ = y;
    }

    PdfPath p_;
    // This starts true, so a segment before any move also gets a move.
    bool move_required_ = true;
    float move_x_ = 0, move_y_ = 0, cur_x_ = 0, cur_y_ = 0;
};

float f32(double v) { return static_cast<float>(v); }

// Alpha 0 to 255 becomes 0 to 1, clamped so opacity never exceeds 1.
float alpha_of(const quenlark_core::Color& c) { return std::min(c.a / 255.0f, 1.0f); }

std::array<float, 6> to_f32(const Affine& m) { return {f32(m[0]), f32(m[1]), f32(m[2]), f32(m[3]), f32(m[4]), f32(m[5])}; }

std::array<float, 6> translation(double x, double y) { return {1.0f, 0.0f, 0.0f, 1.0f, f32(x), f32(y)}; }

// How far a stroke can reach outside its path: half the width times the miter limit.
float stroke_reach(const std::optional<PdfStroke>& stroke) {
    if (!stroke || !std::isfinite(stroke->width)) return 0.0f;
    // The miter factor is at least 1.5; e.g. width 2 with limit 10 reaches 10 units.
    return std::fabs(stroke->width) * 0.5f * std::max(stroke->miter_limit, 1.5f);
}

}  // namespace

std::optional<PdfPath> to_pdf_path(const quenlark_core::BezierPath& path) {
    PathBuilder b;
    for (const auto& e : path.elements) {
        const auto& p = e.pts;
        switch (e.verb) {
            case PathVerb::MoveTo: b.move_to(f32(p[0].x), f32(p[0].y)); break;
            case PathVerb::LineTo: b.line_to(f32(p[0].x), f32(p[0].y)); break;
            case PathVerb::QuadTo: b.quad_to(f32(p[0].x), f32(p[0].y), f32(p[1].x), f32(p[1].y)); break;
            case PathVerb::CurveTo:
                b.curve_to(f32(p[0].x), f32(p[0].y), f32(p[1].x), f32(p[1].y), f32(p[2].x), f32(p[2].y));
                break;
            case PathVerb::ClosePath: b.close(); break;
        }
    }
    return b.finish();
}

PdfStroke to_pdf_stroke(const quenlark_core::Stroke& s) {
    PdfStroke out;
    out.paint = {s.color.r, s.color.g, s.color.b};
    out.width = f32(s.width);
    // The miter limit is fixed at 10 and the dash phase at 0; cap and join carry over as the core
    // enums' numeric values.
    out.miter_limit = 10.0f;
    out.cap = static_cast<std::uint8_t>(s.cap);
    out.join = static_cast<std::uint8_t>(s.join);
    out.opacity = alpha_of(s.color);
    if (s.dash) out.dash = *s.dash;
    out.dash_phase = 0.0f;
    return out;
}

PdfFill to_pdf_fill(const quenlark_core::Color& c, bool evenodd) {
    return {{c.r, c.g, c.b}, alpha_of(c), evenodd ? FillRule::EvenOdd : FillRule::NonZero};
}

// Gives each glyph the byte range of run.text it stands for, from its cluster to the next glyph's
// cluster, with advance and offsets divided by the font size. Clusters 0, 0, 3 over 5 bytes give
// ranges [0,0), [0,3) and [3,5). Where the next cluster is lower, as in right-to-left runs, the
// end is clamped up to the start and the range is empty.
std::vector<GlyphRecord> glyph_records(const quenlark_core::GlyphRun& run) {
    std::vector<GlyphRecord> out;
    out.reserve(run.glyphs.size());
    const std::size_t len = run.text.size();
    float pen = 0.0f;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const auto& g = run.glyphs[i];
        const std::size_t start = g.cluster;
        std::size_t end = i + 1 < run.glyphs.size() ? run.glyphs[i + 1].cluster : len;
        end = std::min(std::max(end, start), len);
        // The x offset is measured from the sum of the previous advances, and the sign of y is
        // flipped.
        out.push_back({g.glyph_id, start, end, g.advance / run.size, (g.x - pen) / run.size, -g.y / run.size, 0.0f});
        pen += g.advance;
    }
    return out;
}

void PdfRenderer::render_node(Document& doc, Surface& surface, const quenlark_core::Node& node) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // The last branch takes whatever type remains, which render_group must accept.
            if constexpr (std::is_same_v<T, quenlark_core::PathNode>) render_path(surface, v);
            else if constexpr (std::is_same_v<T, quenlark_core::TextNode>) render_text(doc, surface, v);
            else if constexpr (std::is_same_v<T, quenlark_core::ImageNode>) render_image(doc, surface, v);
            else if constexpr (std::is_same_v<T, quenlark_core::MarkersNode>) render_markers(doc, surface, v);
            else render_group(doc, surface, v);
        },
        node.value);
}

void PdfRenderer::render_path(Surface& surface, const quenlark_core::PathNode& node) {
    const auto path = to_pdf_path(node.path);
    if (!path) return;
    // Fill and stroke are set for every path, absent ones as nullopt, so a previous node's paint
    // never carries over.
    surface.set_fill(node.fill ? std::optional(to_pdf_fill(*node.fill, node.evenodd)) : std::nullopt);
    surface.set_stroke(node.stroke ? std::optional(to_pdf_stroke(*node.stroke)) : std::nullopt);
    surface.draw_path(*path);
}

void PdfRenderer::render_text(Document& doc, Surface& surface, const quenlark_core::TextNode& node) {
    surface.set_fill(to_pdf_fill(node.color, false));
    surface.set_stroke(std::nullopt);
    for (const auto& run : node.runs) {
        if (run.glyphs.empty()) continue;
        // Fonts are keyed by the font data's address. A placeholder goes in first and is erased if
        // creation throws, so no null entry stays behind and a later run tries again.
        auto [it, inserted] = fonts_.try_emplace(run.font.data.get(), nullptr);
        if (inserted) {
            try {
                it->second = &doc.create_font(run.font);
            } catch (...) {
                fonts_.erase(it);
                throw;
            }
        }
        const auto records = glyph_records(run);
        surface.draw_glyphs(f32(node.x), f32(node.y), records, *it->second, run.text, run.size, run.right_to_left);
    }
}

void PdfRenderer::render_image(Document& doc, Surface& surface, const quenlark_core::ImageNode& node) {
    const float w = f32(quenlark_core::placed_extent(node.x0, node.x1));
    const float h = f32(quenlark_core::placed_extent(node.y0, node.y1));
    // Zero, negative and non-finite sizes are skipped; the negated test also rejects NaN.
    if (!(std::isfinite(w) && w > 0.0f && std::isfinite(h) && h > 0.0f)) return;
    const auto& own = node.image;
    // A pixel size is chosen from the placement, the accumulated group transform and dpi; when
    // none is returned, the image's own pixels are embedded.
    const auto size = quenlark_core::embedded_raster_size(node.x0, node.y0, node.x1, node.y1, transform_, dpi_,
                                                          own.width, own.height);
    const quenlark_core::ImageData chosen = size ? own.resampled_to(size->width, size->height) : own;
    const std::span<const std::uint8_t> pixels =
        chosen.data ? std::span<const std::uint8_t>(*chosen.data) : std::span<const std::uint8_t>();
    const auto image = doc.create_image(pixels, chosen.width, chosen.height);
    // Nothing is drawn when the document cannot create the image.
    if (!image) return;
    // The translation goes to the smaller corner, so the same spot is used whichever way the
    // corners are ordered.
    surface.push_transform(translation(std::fmin(node.x0, node.x1), std::fmin(node.y0, node.y1)));
    surface.draw_image(*image, w, h);
    surface.pop();
}

void PdfRenderer::render_markers(Document& doc, Surface& surface, const quenlark_core::MarkersNode& node) {
    const auto path = to_pdf_path(node.marker);
    if (!path) return;
    const auto stroke = node.stroke ? std::optional(to_pdf_stroke(*node.stroke)) : std::nullopt;
    // Without per-marker colours, the shape is drawn once into a form, and the form is placed at
    // each position.
    if (!node.colors) {
        Surface form = doc.start_form();
        form.set_fill(node.fill ? std::optional(to_pdf_fill(*node.fill, node.evenodd)) : std::nullopt);
        form.set_stroke(stroke);
        form.draw_path(*path);
        // The form box is the path box grown by the stroke's reach plus one unit; width 2 gives a
        // pad of 11.
        const float pad = stroke_reach(stroke) + 1.0f;
        const auto ref = doc.finish_form(std::move(form), {path->x0 - pad, path->y0 - pad, path->x1 + pad, path->y1 + pad});
        for (const auto& p : node.positions) {
            surface.push_transform(translation(p.x, p.y));
            surface.draw_form(ref);
            surface.pop();
        }
        return;
    }
    // With per-marker colours, each marker is drawn inline with its own fill; entries past the
    // shorter of positions and colours are dropped.
    const std::size_t n = std::min(node.positions.size(), node.colors->size());
    for (std::size_t i = 0; i < n; ++i) {
        surface.push_transform(translation(node.positions[i].x, node.positions[i].y));
        surface.set_fill(to_pdf_fill((*node.colors)[i], node.evenodd));
        surface.set_stroke(stroke);
        surface.draw_path(*path);
        surface.pop();
    }
}

void PdfRenderer::render_group(Document& doc, Surface& surface, const quenlark_core::Group& group) {
    // Counts the pushes so that exactly as many pops follow; a clip whose path is rejected pushes
    // nothing.
    int pushes = 0;
    if (group.transform != quenlark_core::kIdentity) {
        surface.push_transform(to_f32(group.transform));
        ++pushes;
    }
    if (group.clip) {
        if (const auto clip = to_pdf_path(group.clip->path)) {
            surface.push_clip(*clip, group.clip->evenodd ? FillRule::EvenOdd : FillRule::NonZero);
            ++pushes;
        }
    }
    if (const auto opacity = group.layer_opacity()) {
        surface.push_opacity(*opacity);
        ++pushes;
    }
    // transform_ is the transform accumulated from the root, used for sizing images, and it is
    // restored once the children are drawn.
    const Affine saved = transform_;
    transform_ = quenlark_core::compose(transform_, group.transform);
    for (const auto& child : group.children) render_node(doc, surface, child);
    transform_ = saved;
    for (; pushes > 0; --pushes) surface.pop();
}

std::optional<std::string> render_into(Document& doc, const quenlark_core::Scene& scene,
                                       const std::optional<std::string>& alt, double dpi) {
    const float width = f32(scene.width), height = f32(scene.height);
    // The check runs on the float values, so sizes finite as doubles but overflowing float are
    // refused too.
    if (!(std::isfinite(width) && width > 0.0f && std::isfinite(height) && height > 0.0f))
        return "figure size must be positive, got " + quenlark::format_shortest(scene.width) + " x " +
               quenlark::format_shortest(scene.height) + " pt";
    Surface surface = doc.start_page(width, height);
    std::optional<int> mcid;
    // Tagging needs both alt text and tagging enabled in the settings. The figure tag is set only
    // after the page is finished, using the id from start_tagged.
    if (alt && doc.settings().tagging) mcid = surface.start_tagged();
    PdfRenderer renderer(dpi);
    for (const auto& node : scene.nodes) renderer.render_node(doc, surface, node);
    if (mcid) surface.end_tagged();
    doc.finish_page(std::move(surface));
    if (mcid) doc.set_figure_tag(*alt, *mcid);
    return std::nullopt;
}

std::variant<std::vector<std::uint8_t>, std::string> scene_to_pdf(const quenlark_core::Scene& scene, bool tagged,
                                                                  const std::optional<std::string>& title,
                                                                  const std::optional<std::string>& alt, double dpi) {
    Document doc(Settings{});
    const std::optional<std::string> alt_text =
        tagged ? std::optional<std::string>(alt ? *alt : std::string("figure")) : std::nullopt;
    if (auto error = render_into(doc, scene, alt_text, dpi)) return *error;
    // Title, creator and language metadata are set only for tagged output.
    if (tagged) doc.set_metadata(Metadata{title, std::string("quenlark"), std::string("en")});
    auto result = doc.finish();
    // A serialization failure comes back as a message, prefixed to set it apart from a scene
    // error.
    if (auto* error = std::get_if<std::string>(&result)) return "PDF serialization failed: " + *error;
    return result;
}

}  // namespace quenlark::pdf

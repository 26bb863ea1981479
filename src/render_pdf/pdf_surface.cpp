#include "render_pdf/pdf_surface.h"

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "core/geometry.h"
#include "render_pdf/glyph_names.h"
#include "render_pdf/glyph_text.h"
#include "render_pdf/pdf_document.h"
#include "render_pdf/pdf_font.h"
#include "render_pdf/pdf_syntax.h"
#include "text/utf8.h"

namespace quenlark::pdf {

namespace {

using quenlark_core::Affine;

void append_color(std::string& out, const Rgb& c, const char* op) {
    append_operand(out, c.r / 255.0f);
    append_operand(out, c.g / 255.0f);
    append_operand(out, c.b / 255.0f);
    out += op;
}

// PDF refuses dash arrays with negative entries or a zero period: those are drawn solid.
bool usable_dash(const std::vector<float>& dash) {
    double sum = 0.0;
    for (const float d : dash) {
        if (!std::isfinite(d) || d < 0.0f) return false;
        sum += d;
    }
    return sum > 0.0 && std::isfinite(sum);
}

void append_stroke_state(std::string& out, const PdfStroke& s) {
    append_color(out, s.paint, " RG");
    append_operand(out, s.width);
    out += " w ";
    out += static_cast<char>('0' + std::min<int>(s.cap, 2));
    out += " J ";
    out += static_cast<char>('0' + std::min<int>(s.join, 2));
    out += " j";
    append_operand(out, std::max(1.0f, s.miter_limit));
    out += " M";
    if (s.dash && usable_dash(*s.dash)) {
        out += " [";
        for (const float d : *s.dash) append_operand(out, d);
        out += " ]";
        append_operand(out, s.dash_phase);
        out += " d";
    }
}

const char* paint_operator(const std::optional<PdfFill>& fill, bool stroke) {
    if (fill && stroke) return fill->rule == FillRule::EvenOdd ? "B*" : "B";
    if (fill) return fill->rule == FillRule::EvenOdd ? "f*" : "f";
    return "S";
}

// Marked content whose text readers take instead of the glyphs' own.
void begin_actual_text(std::string& out, std::string_view text) {
    out += "/Span << /ActualText ";
    append_text_string(out, text);
    out += " >> BDC\n";
}

// How far left of the edge between two clusters a glyph carrying a character that draws nothing stands, in
// ems. Readers that order text by place order it by where each glyph starts: a carrier must start after the
// cluster on its left starts and before the one on its right does, and one that starts just where another
// glyph starts is taken for a copy of it.
constexpr float kCarrierInset = 0.002f;

// A cluster's text split into the characters that draw nothing at its start and at its end, each carried by
// a glyph of its own (EmbeddedFont::note_carrier), and the rest. A side that may not be carried, or whose
// characters cannot all be, keeps them in the rest.
struct CarriedText {
    std::vector<std::uint16_t> leading, trailing;  // carrier glyphs in text order
    std::string_view rest;
};

CarriedText carried(std::string_view text, EmbeddedFont& font, bool carry_leading, bool carry_trailing) {
    std::size_t first = 0;
    while (first < text.size()) {
        const quenlark_text::Utf8Char ch = quenlark_text::decode_utf8_at(text, first);
        if (!quenlark_text::is_default_ignorable(ch.c)) break;
        first += ch.length;
    }
    std::size_t last = text.size();
    while (last > first) {
        std::size_t at = last - 1;
        while (at > first && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        const quenlark_text::Utf8Char ch = quenlark_text::decode_utf8_at(text, at);
        if (at + ch.length != last || !quenlark_text::is_default_ignorable(ch.c)) break;
        last = at;
    }
    const auto carry = [&](std::size_t from, std::size_t to, std::vector<std::uint16_t>& glyphs) {
        if (from < to && !(from == 0 ? carry_leading : carry_trailing)) return false;
        for (std::size_t at = from; at < to;) {
            const quenlark_text::Utf8Char ch = quenlark_text::decode_utf8_at(text, at);
            const auto carrier = font.note_carrier(ch.c);
            if (!carrier) {
                glyphs.clear();
                return false;
            }
            glyphs.push_back(*carrier);
            at += ch.length;
        }
        return true;
    };
    CarriedText out;
    const std::size_t start = carry(0, first, out.leading) ? first : 0;
    const std::size_t end = carry(last, text.size(), out.trailing) ? last : text.size();
    out.rest = text.substr(start, end - start);
    return out;
}

// Where a cluster's glyphs stand along the line, in ems from the run's start point: from the first glyph that
// advances the pen to the end of the last one, each at its pen plus its offset (a run further along the line
// is offset as a whole). A cluster with no such glyph (a letter the face draws without width, over its
// neighbour) has no width.
struct ClusterSpan {
    float left = 0.0f, right = 0.0f;
};

std::optional<ClusterSpan> cluster_span(std::span<const std::size_t> shown, std::span<const GlyphRecord> glyphs,
                                        std::span<const float> pens) {
    if (shown.empty()) return std::nullopt;
    std::optional<ClusterSpan> span;
    for (const std::size_t glyph : shown) {
        if (!(glyphs[glyph].x_advance > 0.0f)) continue;
        const float at = pens[glyph] + glyphs[glyph].x_offset;
        if (!span) span = ClusterSpan{at, at};
        span->left = std::min(span->left, at);
        span->right = std::max(span->right, at + glyphs[glyph].x_advance);
    }
    if (span) return span;
    const float at = pens[shown.front()] + glyphs[shown.front()].x_offset;
    return ClusterSpan{at, at};
}

bool all_finite(const std::array<float, 6>& m) {
    return std::all_of(m.begin(), m.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

void append_path(std::string& out, const PdfPath& path) {
    std::size_t at = 0;
    for (const PdfPath::Op op : path.ops) {
        switch (op) {
            case PdfPath::Op::Move:
            case PdfPath::Op::Line:
                append_number(out, path.coords[at]);
                append_operand(out, path.coords[at + 1]);
                out += op == PdfPath::Op::Move ? " m\n" : " l\n";
                at += 2;
                break;
            case PdfPath::Op::Cubic:
                append_number(out, path.coords[at]);
                for (int i = 1; i < 6; ++i) append_operand(out, path.coords[at + static_cast<std::size_t>(i)]);
                out += " c\n";
                at += 6;
                break;
            case PdfPath::Op::Close:
                out += "h\n";
                break;
        }
    }
}

Surface::Surface(Document& doc, const Affine& base, std::string prologue, float page_width, float page_height)
    : doc_(doc), ctm_(base), page_width_(page_width), page_height_(page_height) {
    buffers_.push_back(std::move(prologue));
}

void Surface::push_transform(const std::array<float, 6>& m) {
    // A matrix with a non-finite entry maps everything out of reach; PDF cannot even write it.
    if (hidden() || !all_finite(m)) {
        pushes_.push_back({Push::Kind::Hidden, 1.0f, ctm_});
        ++hidden_depth_;
        return;
    }
    pushes_.push_back({Push::Kind::State, 1.0f, ctm_});
    std::string& o = out();
    o += "q ";
    append_number(o, m[0]);
    for (int i = 1; i < 6; ++i) append_operand(o, m[static_cast<std::size_t>(i)]);
    o += " cm\n";
    ctm_ = quenlark_core::compose(ctm_, {m[0], m[1], m[2], m[3], m[4], m[5]});
}

void Surface::push_clip(const PdfPath& path, FillRule rule) {
    pushes_.push_back({hidden() ? Push::Kind::Hidden : Push::Kind::State, 1.0f, ctm_});
    if (hidden()) {
        ++hidden_depth_;
        return;
    }
    std::string& o = out();
    o += "q\n";
    append_path(o, path);
    o += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n";
}

void Surface::push_opacity(float opacity) {
    if (hidden()) {
        pushes_.push_back({Push::Kind::Hidden, 1.0f, ctm_});
        ++hidden_depth_;
        return;
    }
    pushes_.push_back({Push::Kind::Opacity, std::clamp(opacity, 0.0f, 1.0f), ctm_});
    buffers_.emplace_back();
}

void Surface::pop() {
    if (pushes_.empty()) throw quenlark::InternalError("PDF surface pop without push");
    const Push push = pushes_.back();
    pushes_.pop_back();
    ctm_ = push.ctm_before;
    switch (push.kind) {
        case Push::Kind::Hidden:
            --hidden_depth_;
            break;
        case Push::Kind::State:
            out() += "Q\n";
            break;
        case Push::Kind::Opacity:
            close_opacity_group(push);
            break;
    }
}

// The group's content becomes a transparency group form, painted once at the group's opacity. Its bounding
// box is the visible page seen from the group's space.
void Surface::close_opacity_group(const Push& push) {
    std::string content = std::move(buffers_.back());
    buffers_.pop_back();
    if (content.empty()) return;
    const Affine& t = push.ctm_before;
    const double det = t[0] * t[3] - t[1] * t[2];
    if (!(std::isfinite(det) && det != 0.0)) return;  // a flat space shows nothing
    double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    for (const auto& [px, py] : {std::pair<double, double>{0.0, 0.0}, {page_width_, 0.0}, {0.0, page_height_},
                                 {page_width_, page_height_}}) {
        const double dx = px - t[4], dy = py - t[5];
        const double x = (t[3] * dx - t[2] * dy) / det;
        const double y = (t[0] * dy - t[1] * dx) / det;
        lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
    const Box box{static_cast<float>(lo_x) - 1.0f, static_cast<float>(lo_y) - 1.0f, static_cast<float>(hi_x) + 1.0f,
                  static_cast<float>(hi_y) + 1.0f};
    const XObjectRef form = doc_.add_form(content, box, true);
    std::string& o = out();
    o += "q ";
    o += doc_.graphics_state(push.opacity, push.opacity);
    o += " gs ";
    o += form.name;
    o += " Do Q\n";
}

void Surface::write_gstate_for(float fill_alpha, float stroke_alpha) {
    if (fill_alpha >= 1.0f && stroke_alpha >= 1.0f) return;
    std::string& o = out();
    o.push_back(' ');
    o += doc_.graphics_state(fill_alpha, stroke_alpha);
    o += " gs";
}

void Surface::draw_path(const PdfPath& path) {
    // PDF has no line width below 0 or beyond the reals: such a stroke draws nothing (a width of 0 is
    // the thinnest line the device can show).
    const PdfStroke* stroke = stroke_ && std::isfinite(stroke_->width) && stroke_->width >= 0.0f ? &*stroke_ : nullptr;
    if (hidden() || (!fill_ && !stroke)) return;
    std::string& o = out();
    o += "q";
    write_gstate_for(fill_ ? fill_->opacity : 1.0f, stroke ? stroke->opacity : 1.0f);
    if (fill_) append_color(o, fill_->paint, " rg");
    if (stroke) append_stroke_state(o, *stroke);
    o += "\n";
    append_path(o, path);
    o += paint_operator(fill_, stroke != nullptr);
    o += "\nQ\n";
}

void Surface::draw_glyphs(float x, float y, std::span<const GlyphRecord> glyphs, EmbeddedFont& font,
                          std::string_view text, float size, bool right_to_left) {
    if (hidden() || !fill_ || glyphs.empty() || !std::isfinite(size)) return;
    // Each glyph is placed on its own, so its position never depends on the font's width table; a glyph
    // without a place on the page is left out.
    std::vector<std::optional<std::pair<float, float>>> places(glyphs.size());
    std::vector<float> pens(glyphs.size());  // the pen before each glyph, in ems
    float pen = 0.0f;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
        const GlyphRecord& g = glyphs[k];
        const float gx = x + (pen + g.x_offset) * size;
        const float gy = y - g.y_offset * size;
        pens[k] = pen;
        pen += g.x_advance;
        if (std::isfinite(gx) && std::isfinite(gy)) places[k] = std::pair(gx, gy);
    }

    // Glyphs are shown in reading order (for a right-to-left run, the reverse of their places), so readers
    // that take the text in showing order get it in logical order, and readers that order it by place see it
    // where it is drawn. Each glyph's Unicode map entry names what it draws; a cluster whose entries do not
    // spell its text (a vowel drawn before its consonant, marks in another order, a joiner between letters)
    // gets a span of its own with its whole text, placed where the cluster is drawn, unless it is enough to
    // give the glyphs that say more than the text empty spans (passed_over). A span over a whole
    // right-to-left run would hand its logical text to readers that take every stretch of text as laid out
    // left to right, and they would reverse it. (They reverse a right-to-left cluster's span too when it holds
    // more than right-to-left letters, such as the points of Hebrew, but they put such marks by their place
    // without a span as well.)
    const RunText run = run_text(glyphs, text, right_to_left);
    std::string& o = out();
    o += "q";
    write_gstate_for(fill_->opacity, 1.0f);
    append_color(o, fill_->paint, " rg");
    o += "\nBT\n/";
    o += font.resource_name();
    append_operand(o, size);
    o += " Tf\n";
    std::vector<std::size_t> shown;
    std::vector<std::uint16_t> ids;
    const auto show_at = [&](float gx, float gy, std::uint16_t id) {
        o += "1 0 0 -1";
        append_operand(o, gx);
        append_operand(o, gy);
        o += " Tm <";
        append_hex16(o, id);
        o += "> Tj\n";
    };
    const auto show = [&](std::size_t glyph) {
        show_at(places[glyph]->first, places[glyph]->second, glyphs[glyph].glyph_id);
    };
    const auto shown_of = [&](const GlyphCluster& cluster) {
        shown.clear();
        for (std::size_t k = cluster.first; k < cluster.last; ++k)
            if (places[run.order[k]]) shown.push_back(run.order[k]);
    };
    std::vector<std::optional<ClusterSpan>> spans;
    spans.reserve(run.clusters.size());
    for (const GlyphCluster& cluster : run.clusters) {
        shown_of(cluster);
        spans.push_back(cluster_span(shown, glyphs, pens));
    }
    // Where a carrier stands on the edge between two clusters side by side (either may lie outside the run):
    // a little left of where the right one starts, and after the left one starts, or nowhere.
    const auto carrier_place = [&](const std::optional<ClusterSpan>& left,
                                   const std::optional<ClusterSpan>& right) -> std::optional<float> {
        if (!left && !right) return std::nullopt;
        const float edge = right ? right->left : left->right;
        const float place = x + (edge - kCarrierInset) * size;
        if (!std::isfinite(place) || (left && !(left->left < edge - kCarrierInset))) return std::nullopt;
        return place;
    };
    const std::optional<ClusterSpan> outside;
    for (std::size_t c = 0; c < run.clusters.size(); ++c) {
        const GlyphCluster& cluster = run.clusters[c];
        shown_of(cluster);
        if (shown.empty()) continue;
        ids.clear();
        for (const std::size_t glyph : shown) ids.push_back(glyphs[glyph].glyph_id);
        // Characters that draw nothing (joiners, variation selectors, bidi controls) leave no glyph; the
        // shaper counts them to a neighbouring cluster (the one before in left-to-right text, the one after
        // in right-to-left text). Those at the start or end of the cluster's text are shown before or after
        // its glyphs as glyphs of their own that draw nothing, at the cluster's edge, where the face has such
        // glyphs and the edge has room for them: readers that order text by place then keep them between the
        // letters they stand between (in a span they would be laid out with the cluster's letters, and
        // readers that reverse right-to-left text would move them). The others stay in the cluster's text, in
        // its span.
        const std::optional<ClusterSpan>& before = c > 0 ? spans[c - 1] : outside;
        const std::optional<ClusterSpan>& after = c + 1 < spans.size() ? spans[c + 1] : outside;
        // The edges where reading enters and leaves the cluster.
        const std::optional<float> enter =
            right_to_left ? carrier_place(spans[c], before) : carrier_place(before, spans[c]);
        const std::optional<float> leave =
            right_to_left ? carrier_place(after, spans[c]) : carrier_place(spans[c], after);
        const CarriedText carriers = carried(cluster.text, font, enter.has_value(), leave.has_value());
        const std::string_view body = carriers.rest;
        const std::string spelled = naming_characters(cluster.text);
        const bool silent_inside = spelled.size() != body.size();
        for (const std::uint16_t carrier : carriers.leading) show_at(*enter, y, carrier);
        const std::vector<std::string_view> entries = font.note_cluster(ids, cluster.text, right_to_left);
        const auto passed = silent_inside ? std::nullopt : passed_over(entries, spelled);
        if (!passed) {
            begin_actual_text(o, body);
            for (const std::size_t glyph : shown) show(glyph);
            o += "EMC\n";
        } else {
            for (std::size_t i = 0; i < shown.size(); ++i) {
                if ((*passed)[i] && (i == 0 || !(*passed)[i - 1])) begin_actual_text(o, "");
                show(shown[i]);
                if ((*passed)[i] && (i + 1 == shown.size() || !(*passed)[i + 1])) o += "EMC\n";
            }
        }
        for (const std::uint16_t carrier : carriers.trailing) show_at(*leave, y, carrier);
    }
    o += "ET\nQ\n";
}

void Surface::draw_image(const XObjectRef& image, float width, float height) {
    if (hidden()) return;
    std::string& o = out();
    o += "q";
    append_operand(o, width);
    o += " 0 0";
    append_operand(o, -height);
    o += " 0";
    append_operand(o, height);
    o += " cm ";
    o += image.name;
    o += " Do Q\n";
}

void Surface::draw_form(const XObjectRef& form) {
    if (hidden()) return;
    std::string& o = out();
    o += form.name;
    o += " Do\n";
}

int Surface::start_tagged() {
    const int mcid = next_mcid_++;
    out() += "/Figure << /MCID " + std::to_string(mcid) + " >> BDC\n";
    return mcid;
}

void Surface::end_tagged() { out() += "EMC\n"; }

std::string Surface::finish() {
    while (!pushes_.empty()) pop();
    return std::move(buffers_.front());
}

}  // namespace quenlark::pdf

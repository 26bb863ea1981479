// The drawing surface of a page or form: a content stream with a stack of pushed states (transform, clip,
// opacity). The surface's space is in points with y growing downwards.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"
#include "render_pdf/pdf_types.h"

namespace quenlark::pdf {

class Document;
class EmbeddedFont;

// An image or form XObject by its resource name.
struct XObjectRef {
    std::string name;
};

class Surface {
public:
    // `base` maps the surface's space to the PDF space of the page (or form); `prologue` is the content
    // that sets it up. `page_width` and `page_height` bound what can be seen, in PDF space.
    Surface(Document& doc, const quenlark_core::Affine& base, std::string prologue, float page_width,
            float page_height);

    // Transform, clip and opacity pushes; each is undone by one pop, the last push first.
    void push_transform(const std::array<float, 6>& m);
    void push_clip(const PdfPath& path, FillRule rule);
    void push_opacity(float opacity);
    void pop();

    void set_fill(std::optional<PdfFill> fill) { fill_ = std::move(fill); }
    void set_stroke(std::optional<PdfStroke> stroke) { stroke_ = std::move(stroke); }

    // The path painted with the current fill and stroke (nothing when both are unset).
    void draw_path(const PdfPath& path);
    // Glyphs as text in the current fill, the first glyph's pen at (x, y); each record's text range of
    // `text` is the Unicode text of its glyph. The glyphs are in visual order; `right_to_left` tells that
    // they were shaped right to left, so that their reading order is the reverse.
    void draw_glyphs(float x, float y, std::span<const GlyphRecord> glyphs, EmbeddedFont& font,
                     std::string_view text, float size, bool right_to_left);
    // An image filling the rectangle (0, 0)-(width, height), its row 0 at the top.
    void draw_image(const XObjectRef& image, float width, float height);
    void draw_form(const XObjectRef& form);

    // Marked content of the structure tree: returns its content identifier.
    int start_tagged();
    void end_tagged();

    // The content stream; every push must have been popped.
    std::string finish();

private:
    struct Push {
        enum class Kind { State, Hidden, Opacity } kind;
        float opacity;
        quenlark_core::Affine ctm_before;
    };

    std::string& out() { return buffers_.back(); }
    bool hidden() const { return hidden_depth_ > 0; }
    void write_gstate_for(float fill_alpha, float stroke_alpha);
    void close_opacity_group(const Push& push);

    Document& doc_;
    std::vector<std::string> buffers_;
    std::vector<Push> pushes_;
    quenlark_core::Affine ctm_;
    int hidden_depth_ = 0;
    int next_mcid_ = 0;
    float page_width_, page_height_;
    std::optional<PdfFill> fill_;
    std::optional<PdfStroke> stroke_;
};

// The content operators of a path ("x y m", "x y l", "... c", "h"), one per line.
void append_path(std::string& out, const PdfPath& path);

}  // namespace quenlark::pdf

// The scene as one PDF page: paths stay vector paths, text is real text in embedded subset fonts, uniform
// markers are one form placed by translation, groups are nested graphics states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/scene.h"
#include "render_pdf/pdf_document.h"
#include "render_pdf/pdf_types.h"

namespace quenlark::pdf {

// The scene path in single precision, or none when it has fewer than two verbs or a non-finite coordinate.
std::optional<PdfPath> to_pdf_path(const quenlark_core::BezierPath& path);
PdfStroke to_pdf_stroke(const quenlark_core::Stroke& stroke);
PdfFill to_pdf_fill(const quenlark_core::Color& color, bool evenodd);

// The glyph records of a run (offsets and advances in ems, text ranges from the clusters).
std::vector<GlyphRecord> glyph_records(const quenlark_core::GlyphRun& run);

class PdfRenderer {
public:
    explicit PdfRenderer(double dpi) : dpi_(dpi) {}
    void render_node(Document& doc, Surface& surface, const quenlark_core::Node& node);

private:
    void render_path(Surface& surface, const quenlark_core::PathNode& node);
    void render_text(Document& doc, Surface& surface, const quenlark_core::TextNode& node);
    void render_image(Document& doc, Surface& surface, const quenlark_core::ImageNode& node);
    void render_markers(Document& doc, Surface& surface, const quenlark_core::MarkersNode& node);
    void render_group(Document& doc, Surface& surface, const quenlark_core::Group& group);

    std::unordered_map<const quenlark_core::Bytes*, EmbeddedFont*> fonts_;  // by font buffer identity
    quenlark_core::Affine transform_ = quenlark_core::kIdentity;
    double dpi_;
};

// Adds one page for the scene; returns an error message instead when the page size is not usable.
std::optional<std::string> render_into(Document& doc, const quenlark_core::Scene& scene,
                                       const std::optional<std::string>& alt, double dpi);

// The whole export: the file, or the message of the step that failed.
std::variant<std::vector<std::uint8_t>, std::string> scene_to_pdf(const quenlark_core::Scene& scene, bool tagged,
                                                                  const std::optional<std::string>& title,
                                                                  const std::optional<std::string>& alt, double dpi);

}  // namespace quenlark::pdf

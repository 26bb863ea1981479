// The writer of one SVG document: walks the node tree once in drawing order, appending drawn elements to
// the body and clip paths and marker templates to the definitions.
#pragma once

#include <cstdint>
#include <string>

#include "core/scene.h"
#include "render_svg/svg_fonts.h"

namespace quenlark::svg {

class SvgWriter {
public:
    SvgWriter(const FontTable& fonts, double dpi) : fonts_(fonts), dpi_(dpi) {}

    void render_node(const quenlark_core::Node& node);

    const std::string& body() const { return body_; }
    const std::string& definitions() const { return definitions_; }

private:
    void write_path(const quenlark_core::PathNode& node);
    void write_text(const quenlark_core::TextNode& node);
    void write_image(const quenlark_core::ImageNode& node);
    void write_markers(const quenlark_core::MarkersNode& node);
    void write_group(const quenlark_core::Group& group);
    std::string define_clip(const quenlark_core::ClipPath& clip);

    // Product of the matrices of the enclosing groups; only the sizing of embedded rasters reads it.
    quenlark_core::Affine transform_ = quenlark_core::kIdentity;
    const FontTable& fonts_;
    double dpi_;
    std::uint32_t next_clip_ = 0;
    std::uint32_t next_marker_ = 0;
    std::string body_;
    std::string definitions_;
};

// The whole document of a scene's root nodes.
std::string scene_to_svg(const quenlark_core::Scene& scene, double dpi);

}  // namespace quenlark::svg

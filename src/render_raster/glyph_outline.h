// Glyph outlines read from a run's own font bytes, and where they lie before they are built.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "core/scene.h"
#include "render_raster/canvas.h"
#include "render_raster/raster_types.h"

namespace quenlark::raster {

// One opened face of a FontData. Opening fails with InternalError "invalid font data: ..." when the bytes
// are not a font or hold no face at the index.
class OutlineFont {
public:
    explicit OutlineFont(const quenlark_core::FontData& font);
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // The glyph's outline at `size` points per em, each font point (x, y) placed at
    // (origin_x + x, origin_y - y); nullopt when the glyph has no outline or fewer than two verbs.
    std::optional<RasterPath> glyph_path(std::uint16_t glyph_id, float size, float origin_x, float origin_y) const;

    // The bounds glyph_path would give the glyph's path (left, top, right, bottom as x0, y0, x1, y1), found
    // without building it: each glyph's outline is read once per font object and its box kept (so one object
    // serves one thread). nullopt when the glyph has no outline point or the size is not finite.
    std::optional<Box> glyph_bounds(std::uint16_t glyph_id, float size, float origin_x, float origin_y);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The origin of a glyph of a text node in the node's space, in the single precision its outline is placed in.
inline std::pair<float, float> glyph_origin(const quenlark_core::TextNode& node, const quenlark_core::PositionedGlyph& g) {
    return {static_cast<float>(node.x) + g.x, static_cast<float>(node.y) + g.y};
}

// The faces of a text node's runs, each face (the same bytes at the same index) opened once, when a run of it
// is first asked for: a label of many runs in a few faces opens a few.
class RunFonts {
public:
    explicit RunFonts(const quenlark_core::TextNode& node) : node_(node) {}
    OutlineFont& of_run(std::size_t run);

private:
    const quenlark_core::TextNode& node_;
    std::map<std::pair<const void*, std::uint32_t>, std::unique_ptr<OutlineFont>> opened_;
};

}  // namespace quenlark::raster

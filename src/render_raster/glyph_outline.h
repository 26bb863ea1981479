// Glyph outlines read from a run's own font bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/scene.h"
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

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quenlark::raster

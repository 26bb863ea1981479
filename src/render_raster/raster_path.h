// Scene paths and strokes turned into what the rasterizer takes.
#pragma once

#include <optional>

#include "core/scene.h"
#include "render_raster/raster_types.h"

namespace quenlark::raster {

// Builds a single-precision path with the builder rules below. nullopt when it has fewer than two verbs or
// a coordinate is not finite (such a path would fill garbage).
class RasterPathBuilder {
public:
    void move_to(float x, float y);
    void line_to(float x, float y);
    void quad_to(float cx, float cy, float x, float y);
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void close();
    std::optional<RasterPath> finish();

private:
    void ensure_subpath();
    void push(float x, float y);

    RasterPath path_;
    bool need_move_ = true;
    bool last_was_move_ = false;
    float start_x_ = 0, start_y_ = 0;
    bool has_start_ = false;
};

std::optional<RasterPath> to_raster_path(const quenlark_core::BezierPath& path);

// Width as f32, miter limit 4, cap and join as given; the dash only when it is valid (at least two
// entries, even count, none negative, finite positive sum), else solid.
RasterStroke to_raster_stroke(const quenlark_core::Stroke& stroke);

}  // namespace quenlark::raster

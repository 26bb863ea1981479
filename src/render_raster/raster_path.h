// Scene paths and strokes turned into what the rasterizer takes.
#pragma once

#include <optional>

#include "core/scene.h"
#include "render_raster/raster_types.h"

namespace quenlark::raster {

// Builds a path with the builder rules below. nullopt when it has fewer than two verbs or a coordinate is not
// finite in single precision (such a path would fill garbage).
class RasterPathBuilder {
public:
    void move_to(double x, double y);
    void line_to(double x, double y);
    void quad_to(double cx, double cy, double x, double y);
    void cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void close();
    std::optional<RasterPath> finish();

private:
    void ensure_subpath();
    void push(double x, double y);

    RasterPath path_;
    bool need_move_ = true;
    bool last_was_move_ = false;
    double start_x_ = 0, start_y_ = 0;
    bool has_start_ = false;
};

std::optional<RasterPath> to_raster_path(const quenlark_core::BezierPath& path);

// Width as given (drawn as f32 with the path's coordinates), miter limit 4, cap and join as given; the dash only when it is valid (at least two
// entries, even count, none negative, finite positive sum), else solid.
RasterStroke to_raster_stroke(const quenlark_core::Stroke& stroke);

}  // namespace quenlark::raster

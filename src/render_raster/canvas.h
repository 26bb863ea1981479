// The one wrapper around the 2D rasterizer: fills, strokes, nearest-neighbour pixmap draws and coverage
// masks on a premultiplied RGBA8 target. Geometry that is not finite after the transform never reaches
// the rasterizer; such a draw does nothing.
#pragma once

#include <memory>

#include "render_raster/raster_types.h"

namespace quenlark::raster {

class Canvas {
public:
    explicit Canvas(Target target);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    const Target& target() const { return target_; }

    void fill(const RasterPath& path, PremulColor paint, bool evenodd, const Affine& t, const Mask* mask);
    void stroke(const RasterPath& path, PremulColor paint, const RasterStroke& stroke, const Affine& t,
                const Mask* mask);
    // Draws the pixmap's (0, 0)-(w, h) rectangle through t, sampling the nearest pixel, with the coverage
    // scaled by opacity (0..1). With target_space, t maps to the target's own pixels (a layer of it).
    void draw_pixmap(const Pixmap& pixmap, const Affine& t, float opacity, const Mask* mask,
                     bool target_space = false);

    // A zeroed mask of this target's size with the path filled into it.
    Mask make_mask(const RasterPath& path, bool evenodd, const Affine& t);

private:
    struct Impl;
    Target target_;
    std::unique_ptr<Impl> impl_;
};

// The transform in the single precision the rasterizer is given, or nullopt when an entry is not finite.
std::optional<Affine> device_transform(const Affine& t);

// Device-space box of the path's control points under t (f32 transform entries).
struct Box {
    double x0, y0, x1, y1;
};
Box device_box(const RasterPath& path, const Affine& t);

}  // namespace quenlark::raster

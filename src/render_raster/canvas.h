// The one wrapper around the 2D rasterizer: fills, strokes, nearest-neighbour pixmap draws and coverage
// masks on a premultiplied RGBA8 target. Geometry that is not finite after the transform never reaches
// the rasterizer; such a draw does nothing.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "render_raster/raster_types.h"
#include "render_raster/stroke_geometry.h"

namespace quenlark::raster {

// One straight edge of an outline in device pixels, as the rasterizer receives it.
struct OutlineEdge {
    double x1, y1, x2, y2;
};

// The device-space outline of one fill or stroke: every edge the rasterizer is given for it, in order, with
// the rows each run of edges reaches, so that a stretch of rows visits only the runs that can touch it.
// Made once, it can be drawn into any target of the same raster (every band of it) and gives each the
// pixels the whole raster has in its rows.
struct Shape {
    static constexpr std::size_t kRun = 64;
    std::vector<OutlineEdge> edges;
    std::vector<std::pair<double, double>> run_rows;  // min and max y of each run of kRun edges
    bool evenodd = false;
    double coverage = 1.0;  // multiplies the coverage of every pixel (a dash pattern too fine to draw)
    double top = 0.0, bottom = 0.0;  // rows the edges reach
};

// The outline of a path filled under t on a raster of raster_w x raster_h pixels; nullopt when the
// transformed path is not finite.
std::optional<Shape> fill_shape(const RasterPath& path, bool evenodd, const Affine& t, double raster_w,
                                double raster_h);
// The outline of a path stroked under t, as far as it can change pixels of `box` (device pixels of a raster of
// raster_w x raster_h); nullopt when nothing is drawn.
std::optional<Shape> stroke_shape(const RasterPath& path, const RasterStroke& stroke, const Affine& t,
                                  double raster_w, double raster_h, const DeviceBox& box);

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
    // Draws a shape made for this target's raster; only its edges that reach this target's rows are used.
    void draw(const Shape& shape, PremulColor paint, const Mask* mask);
    // Whether a shape, or anything drawn between rows top and bottom (whole-raster pixels), can change a
    // pixel of this target.
    bool reaches(const Shape& shape) const;
    bool reaches_rows(double top, double bottom) const;
    // Draws the pixmap's (0, 0)-(w, h) rectangle through t, sampling the nearest pixel, with the coverage
    // scaled by opacity (0..1). With target_space, t maps to the target's own pixels (a layer of it).
    void draw_pixmap(const Pixmap& pixmap, const Affine& t, float opacity, const Mask* mask,
                     bool target_space = false);

    // A zeroed mask of this target's size with the path (or the shape) filled into it.
    Mask make_mask(const RasterPath& path, bool evenodd, const Affine& t);
    Mask make_mask(const Shape& shape);

private:
    struct Impl;
    Target target_;
    std::unique_ptr<Impl> impl_;
};

// The transform in the single precision the rasterizer is given, or nullopt when an entry is not finite.
std::optional<Affine> device_transform(const Affine& t);

// Rounding a path's coordinates, its transform and its stroke's width to single precision moves what is drawn
// by at most this many device pixels before they are kept in double precision instead. Every figure of
// ordinary size is drawn in single precision; geometry far larger than the raster, or far from the origin,
// is not moved (a circle 1e10 across would lie up to 256 pixels from its place, one 1e20 across 2e12).
inline constexpr double kSinglePrecisionPx = 1.0 / 64.0;

// How a path is drawn under a transform: the transform used, and whether the path's coordinates (and a
// stroke's width) are rounded to single precision.
struct Drawing {
    Affine t;
    bool single = true;
};

// The drawing of a path under t, with a stroke of that width (0 for a fill); nullopt when an entry of t is
// not finite in single precision, or when t is singular there (the path covers no area).
std::optional<Drawing> drawing_of(const RasterPath& path, const Affine& t, double width);

// Device-space box of the path's control points under t (of a box's corners: its x0, y0, x1, y1 taken as the
// left, top, right and bottom of a path); NaN in every entry when a corner is not finite.
struct Box {
    double x0, y0, x1, y1;
};
Box device_box(const RasterPath& path, const Affine& t);
Box device_box(const Box& box, const Affine& t);

}  // namespace quenlark::raster

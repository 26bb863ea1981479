// Value types of the raster backend: the path handed to the rasterizer, owned pixel buffers, coverage
// masks, drawing targets (a whole raster or one band of it) and stroke settings.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/scene.h"

namespace quenlark::raster {

using quenlark_core::Affine;

enum class RasterVerb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// A path with at least two verbs whose coordinates are finite in single precision (see to_raster_path). It
// keeps them as given: it is drawn in single precision, each coordinate rounded, unless that would move what
// it draws on the device (see canvas.h).
struct RasterPath {
    std::vector<RasterVerb> verbs;
    std::vector<double> coords;  // x, y pairs: 1 per move/line, 2 per quad, 3 per cubic
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Premultiplied RGBA8 pixels, row 0 at the top.
struct Pixmap {
    std::vector<std::uint8_t> data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One byte per target pixel: 0 hides, 255 shows.
struct Mask {
    std::vector<std::uint8_t> data;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A premultiplied RGBA8 buffer to draw into: a whole raster, or the rows of one band of it starting at raster
// row `row_offset`. Drawing is always given transforms to whole-raster pixels; the target moves the result
// to its own rows only after every rounding step, and clips geometry to the whole raster, so a band gets
// exactly the pixels the unbanded raster has in those rows.
struct Target {
    std::uint8_t* data = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int64_t row_offset = 0;
    std::int64_t raster_height = 0;

    static Target whole(std::uint8_t* data, std::uint32_t width, std::uint32_t height) {
        return {data, width, height, 0, height};
    }
    // A target of the same size and place over other pixels (a layer of this target).
    Target alike(std::uint8_t* other) const { return {other, width, height, row_offset, raster_height}; }
};

struct PremulColor {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The paint of a straight-alpha colour, premultiplied.
PremulColor paint_of(quenlark_core::Color c);

// The width is kept as given, like a path's coordinates, and rounded to single precision with them.
struct RasterStroke {
    double width = 1.0;
    float miter_limit = 4.0f;
    quenlark_core::LineCap cap = quenlark_core::LineCap::Butt;
    quenlark_core::LineJoin join = quenlark_core::LineJoin::Round;
    std::vector<float> dash;  // empty: solid
};

using quenlark_core::compose;  // T∘G: G applied first

}  // namespace quenlark::raster

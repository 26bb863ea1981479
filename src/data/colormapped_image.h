// Colormapped images: a field of values turned into RGBA through a norm, vmin/vmax and a 256-entry lookup
// table, with the normalised field kept beside the pixels so resampling can average data, not colours.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "common/number_array.h"
#include "core/scene.h"

namespace quenlark::data {

struct Colormapping {
    double vmin = 0.0, vmax = 1.0;
    quenlark_core::Bytes lut;  // 256 RGBA entries expected
    std::string_view norm = "linear";
};

struct FieldLayout {
    std::uint32_t width = 0, height = 0;
    bool origin_upper = true;  // false: data row 0 is drawn at the bottom
    bool flip_x = false;       // true: data column 0 is drawn at the right
};

// The mapped image with its field attached. Values beyond width*height are ignored; too few values or a
// too short table raise the "index out of bounds" internal error at the first read past their end. The
// values are read where they lie (rows of large images on the worker pool).
quenlark_core::ImageData colormapped_image(const quenlark::NumberArray& values, const FieldLayout& layout,
                                           Colormapping mapping);

inline quenlark_core::ImageData colormapped_image(std::span<const double> values, const FieldLayout& layout,
                                                  Colormapping mapping) {
    return colormapped_image(quenlark::NumberArray::of(values), layout, std::move(mapping));
}

}  // namespace quenlark::data

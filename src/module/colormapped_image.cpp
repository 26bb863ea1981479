/*
 * Turns a grid of values into an RGBA image through a colormap, and keeps for each pixel the
 * normalised value t that produced its colour. Rows are read bottom-up unless origin_upper is set,
 * and columns right to left when flip_x is set.
 */
#include "module/colormapped_image.h"

#include <limits>
#include <vector>

#include "common/errors.h"
#include "core/resample.h"
#include "module/color_mapper.h"

namespace quenlark::module {

using quenlark_core::Bytes;
using quenlark_core::ImageData;

ImageData colormapped_image(std::span<const double> values, const FieldLayout& layout, Colormapping mapping) {
    // The count is checked as bytes for four channels; dividing by 4 gives the number of pixels.
    const std::size_t cells = quenlark_core::checked_buffer_count(layout.width, layout.height, 4, 1) / 4;
    Bytes pixels(cells * 4, 0);
    std::vector<float> field(cells, std::numeric_limits<float>::quiet_NaN());
    const ColorMapper mapper(mapping.lut, mapping.norm, mapping.vmin, mapping.vmax);
    const std::size_t w = layout.width, h = layout.height;
    for (std::size_t r = 0; r < h; ++r) {
        // For example, with h = 3 and origin_upper false, output row 0 reads source row 2.
        const std::size_t src_row = layout.origin_upper ? r : h - 1 - r;
        for (std::size_t c = 0; c < w; ++c) {
            const std::size_t src_col = layout.flip_x ? w - 1 - c : c;
            const double v = quenlark::checked_at(values, src_row * w + src_col);
            const auto mapped = mapper.map(v);
            // A value the mapper rejects leaves its pixel transparent black and its field entry
            // NaN.
            if (!mapped) continue;
            const std::size_t p = r * w + c;
            pixels[4 * p] = mapped->color.r;
            pixels[4 * p + 1] = mapped->color.g;
            pixels[4 * p + 2] = mapped->color.b;
            pixels[4 * p + 3] = mapped->color.a;
            field[p] = mapped->t;
        }
    }
    const ImageData image{std::make_shared<const Bytes>(std::move(pixels)), layout.width, layout.height,
                          std::nullopt};
    // The field and the colormap's lut are attached to the finished image.
    return image.with_field(std::move(field), std::move(mapping.lut));
}

}  // namespace quenlark::module

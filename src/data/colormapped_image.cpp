#include "data/colormapped_image.h"

#include <limits>
#include <vector>

#include "common/errors.h"
#include "core/resample.h"
#include "data/color_mapper.h"

namespace quenlark::data {

using quenlark_core::Bytes;
using quenlark_core::ImageData;

namespace {

// Visits the cells in output order: cell(p, mapped) for each pixel p whose value has a colour. Reads the
// values and the table as the image needs them, so a short one fails at its first read past the end.
template <class Cell>
void map_cells(std::span<const double> values, const FieldLayout& layout, const ColorMapper& mapper, Cell&& cell) {
    const std::size_t w = layout.width, h = layout.height;
    for (std::size_t r = 0; r < h; ++r) {
        const std::size_t src_row = layout.origin_upper ? r : h - 1 - r;
        for (std::size_t c = 0; c < w; ++c) {
            const std::size_t src_col = layout.flip_x ? w - 1 - c : c;
            const auto mapped = mapper.map(quenlark::checked_at(values, src_row * w + src_col));
            if (mapped) cell(r * w + c, *mapped);
        }
    }
}

}  // namespace

ImageData colormapped_image(std::span<const double> values, const FieldLayout& layout, Colormapping mapping) {
    const std::size_t cells = quenlark_core::checked_buffer_count(layout.width, layout.height, 4, 1) / 4;
    const ColorMapper mapper(mapping.lut, mapping.norm, mapping.vmin, mapping.vmax);
    // Too few values fail at a read past their end: find that failure before allocating the buffers, so a
    // wrong call with a huge size raises instead of filling memory first.
    if (values.size() < cells) map_cells(values, layout, mapper, [](std::size_t, const ColorMapper::Mapped&) {});
    Bytes pixels(cells * 4, 0);
    std::vector<float> field(cells, std::numeric_limits<float>::quiet_NaN());
    map_cells(values, layout, mapper, [&](std::size_t p, const ColorMapper::Mapped& m) {
        pixels[4 * p] = m.color.r;
        pixels[4 * p + 1] = m.color.g;
        pixels[4 * p + 2] = m.color.b;
        pixels[4 * p + 3] = m.color.a;
        field[p] = m.t;
    });
    const ImageData image{std::make_shared<const Bytes>(std::move(pixels)), layout.width, layout.height,
                          std::nullopt};
    return image.with_field(std::move(field), std::move(mapping.lut));
}

}  // namespace quenlark::data

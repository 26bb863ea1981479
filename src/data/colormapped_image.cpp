#include "data/colormapped_image.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"
#include "common/worker_pool.h"
#include "core/resample.h"
#include "data/color_mapper.h"

namespace quenlark::data {

using quenlark_core::ImageData;

namespace {

// Values mapped at a time: their positions and entries stay in the first-level cache between the mapping
// and the writing of pixels and field.
constexpr std::size_t kBlock = 512;
// Images of at least this many cells are mapped on the worker pool, in pieces of about this many cells.
constexpr std::size_t kPoolCells = std::size_t{1} << 16;

// Visits the cells in output order, reading the values and the table one cell at a time: the first read
// past the end of either fails as the mapping of that cell would.
void check_reads(const quenlark::NumberArray& values, const FieldLayout& layout, const ColorMapper& mapper) {
    const std::size_t w = layout.width, h = layout.height;
    for (std::size_t r = 0; r < h; ++r) {
        const std::size_t src_row = layout.origin_upper ? r : h - 1 - r;
        for (std::size_t c = 0; c < w; ++c) {
            const std::size_t at = src_row * w + (layout.flip_x ? w - 1 - c : c);
            if (at >= values.size) quenlark::throw_index_out_of_bounds(values.size, at);
            double v;
            values.convert(at, 1, &v);
            mapper.map(v);
        }
    }
}

}  // namespace

ImageData colormapped_image(const quenlark::NumberArray& values, const FieldLayout& layout, Colormapping mapping) {
    const std::size_t cells = quenlark_core::checked_buffer_count(layout.width, layout.height, 4, 1) / 4;
    const ColorMapper mapper(mapping.lut, mapping.norm, mapping.vmin, mapping.vmax);
    // Too few values, or a table without all its entries, fail at the first cell that reads past them;
    // find that failure before allocating the buffers, so a wrong call with a huge size raises instead of
    // filling memory first, and the mapping below never fails.
    if (values.size < cells || !mapper.whole_table()) check_reads(values, layout, mapper);
    const auto colors = mapper.packed_colors();

    // Every pixel and field cell is written below, on the threads that map its row.
    quenlark_core::ByteBuffer pixels(cells * 4);
    quenlark_core::FloatBuffer field(cells);
    const std::size_t w = layout.width, h = layout.height;
    auto map_rows = [&](std::size_t first_row, std::size_t end_row) {
        double scratch[kBlock];
        float positions[kBlock];
        std::uint16_t entries[kBlock];
        for (std::size_t r = first_row; r < end_row; ++r) {
            const std::size_t src_row = layout.origin_upper ? r : h - 1 - r;
            std::uint8_t* px = pixels.data() + r * w * 4;
            float* out = field.data() + r * w;
            for (std::size_t c0 = 0; c0 < w; c0 += kBlock) {
                const std::size_t n = std::min(kBlock, w - c0);
                mapper.place(values.read(src_row * w + c0, n, scratch), {positions, n}, {entries, n});
                auto put = [&](std::size_t c, std::size_t k) {
                    std::memcpy(px + 4 * c, &colors[entries[k]], 4);
                    out[c] = positions[k];
                };
                if (layout.flip_x) {
                    for (std::size_t k = 0; k < n; ++k) put(w - 1 - (c0 + k), k);
                } else {
                    for (std::size_t k = 0; k < n; ++k) put(c0 + k, k);
                }
            }
        }
    };
    if (cells >= kPoolCells)
        quenlark::parallel_for(h, std::max<std::size_t>(1, kPoolCells / w), map_rows);
    else
        map_rows(0, h);

    const ImageData image{std::make_shared<const quenlark_core::ByteBuffer>(std::move(pixels)), layout.width,
                          layout.height, std::nullopt};
    return image.with_field(std::move(field), std::move(mapping.lut));
}

}  // namespace quenlark::data

#include "data/map_colors.h"

#include "common/worker_pool.h"
#include "data/color_mapper.h"

namespace quenlark::data {

namespace {

// Arrays of at least this many values are mapped on the worker pool, in pieces of about this many.
constexpr std::size_t kPoolValues = std::size_t{1} << 16;

}  // namespace

std::vector<std::uint16_t> map_color_entries(std::span<const double> values, std::span<const std::uint8_t> lut,
                                             double vmin, double vmax, std::string_view norm) {
    std::vector<std::uint16_t> out(values.size());
    const ColorMapper mapper(lut, norm, vmin, vmax);
    // With the whole table no value can fail, so the pieces may be mapped in any order; a short table is
    // read in order, so that the error names the first value past its end.
    if (mapper.whole_table() && values.size() >= kPoolValues) {
        quenlark::parallel_for(values.size(), kPoolValues, [&](std::size_t begin, std::size_t end) {
            mapper.entries(values.subspan(begin, end - begin), std::span(out).subspan(begin, end - begin));
        });
    } else {
        mapper.entries(values, out);
    }
    return out;
}

}  // namespace quenlark::data

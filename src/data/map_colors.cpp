#include "data/map_colors.h"

#include "data/color_mapper.h"

namespace quenlark::data {

std::vector<quenlark_core::Color> map_colors(std::span<const double> values, std::span<const std::uint8_t> lut,
                                             double vmin, double vmax, std::string_view norm) {
    const ColorMapper mapper(lut, norm, vmin, vmax);
    std::vector<quenlark_core::Color> out;
    out.reserve(values.size());
    for (const double v : values) {
        const auto mapped = mapper.map(v);
        out.push_back(mapped ? mapped->color : quenlark_core::Color{0, 0, 0, 0});
    }
    return out;
}

}  // namespace quenlark::data

#include "data/map_colors.h"

#include "data/color_mapper.h"

namespace quenlark::data {

std::vector<std::uint16_t> map_color_entries(std::span<const double> values, std::span<const std::uint8_t> lut,
                                             double vmin, double vmax, std::string_view norm) {
    std::vector<std::uint16_t> out(values.size());
    ColorMapper(lut, norm, vmin, vmax).entries(values, out);
    return out;
}

}  // namespace quenlark::data

// Values to RGBA colours through a norm and a lookup table, by the rule colormapped images use.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quenlark::data {

// The lookup-table entry (0 to 255) of each value, in order, or ColorMapper::kNoEntry for a value the norm
// cannot place (not finite after scaling), whose colour is (0, 0, 0, 0). A lookup table too short for an
// entry a value selects throws the "index out of bounds" internal error at that value.
std::vector<std::uint16_t> map_color_entries(std::span<const double> values, std::span<const std::uint8_t> lut,
                                             double vmin, double vmax, std::string_view norm);

}  // namespace quenlark::data

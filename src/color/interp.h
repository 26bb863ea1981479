// Colormap tables interpolated from colour stops, and RGBA lookup tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "color/rgb.h"

namespace quenlark_color::interp {

enum class InterpSpace { Oklab = 0, Lab = 1, Linear = 2, Srgb = 3 };

// "oklab", "lab", "linear", "srgb"; any other name is Oklab.
InterpSpace parse_space(std::string_view name);

struct Stop {
    double position = 0.0;
    Rgb color{};
};

// 256 entries, entry j at z = j / 255, interpolated between the stops (sorted stably by position) in the
// space. Throws InternalError for an empty stop list.
std::array<Rgb, 256> table_from_stops(std::span<const Stop> stops, InterpSpace space);

// 1024 bytes: r, g, b of each entry and the byte of alpha.
std::vector<std::uint8_t> rgba_lut(std::span<const Rgb> table, double alpha);

}  // namespace quenlark_color::interp

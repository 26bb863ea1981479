// The built-in colormaps (256-entry sRGB tables) and categorical palettes, looked up by name.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "color/registry_data.h"
#include "color/rgb.h"

namespace quenlark_color::registry {

using Table = std::array<Rgb, 256>;

// "perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous".
std::string_view category_name(ColormapCategory category);

// The table of a colormap by its exact name, else the reversed table of the name without a final "_r".
std::optional<Table> colormap_table(std::string_view name);

// All colormap names in registry order, or those of one category (none for an unknown category name).
std::vector<std::string_view> list_colormaps(std::optional<std::string_view> category);

std::vector<std::string_view> list_palettes();

// The palette's colours in order, by exact name.
std::optional<std::vector<Rgb>> categorical_palette(std::string_view name);

}  // namespace quenlark_color::registry

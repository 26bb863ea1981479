// Layout of the generated colormap and palette data (colormap_data.cpp, written by tools/gen_colormaps.py).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quenlark_color::registry {

enum class ColormapCategory { PerceptuallyUniform = 0, Sequential = 1, Diverging = 2, Cyclic = 3, Miscellaneous = 4 };

namespace data {

inline constexpr std::size_t kTableEntries = 256;
inline constexpr std::size_t kBytesPerTable = kTableEntries * 3;

struct ColormapRecord {
    const char* name;
    std::uint32_t table;  // starts at byte table * kBytesPerTable of kTableBytes
    ColormapCategory category;
};

struct PaletteRecord {
    const char* name;
    std::uint32_t first;  // index of its first colour in kPaletteBytes (3 bytes per colour)
    std::uint32_t count;
};

// Records in ascending byte order of the names.
extern const std::uint8_t kTableBytes[122 * 768];
extern const ColormapRecord kColormapRecords[127];
extern const std::uint8_t kPaletteBytes[];
extern const PaletteRecord kPaletteRecords[25];

}  // namespace data
}  // namespace quenlark_color::registry

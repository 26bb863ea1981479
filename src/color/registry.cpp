/*
 * Looks up built-in colormaps and palettes by name in generated data. Records sorted by the bytes
 * of their names are binary-searched. A colormap record's index selects a 768-byte block of packed
 * RGB, which is unpacked into a 256-entry table, and a trailing "_r" asks for the base name's
 * table reversed. The listing functions return names in record order, optionally filtered by
 * category.
 */
#include "color/registry.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace quenlark_color::registry {
namespace {

std::span<const data::ColormapRecord> colormap_records() { return data::kColormapRecords; }
std::span<const data::PaletteRecord> palette_records() { return data::kPaletteRecords; }

// Records are sorted by the bytes of their names, so a binary search finds one.
template <class Record>
const Record* find_record(std::span<const Record> records, std::string_view name) {
    // std::string_view compares characters as unsigned char, matching the byte order in which the
    // records are sorted.
    const auto it = std::lower_bound(records.begin(), records.end(), name,
                                     [](const Record& r, std::string_view n) { return std::string_view(r.name) < n; });
    // lower_bound only gives the first record not below name, so equality is checked separately.
    if (it == records.end() || std::string_view(it->name) != name) return nullptr;
    return &*it;
}

Table table_at(std::uint32_t index) {
    Table t;
    // Each table is kTableEntries RGB triples packed in that order.
    const std::uint8_t* p = data::kTableBytes + std::size_t{index} * data::kBytesPerTable;
    for (std::size_t i = 0; i < data::kTableEntries; ++i, p += 3) t[i] = {p[0], p[1], p[2]};
    return t;
}

// The categories whose names list_colormaps matches against a requested category name.
constexpr std::array<ColormapCategory, 5> kCategories{ColormapCategory::PerceptuallyUniform,
                                                      ColormapCategory::Sequential, ColormapCategory::Diverging,
                                                      ColormapCategory::Cyclic, ColormapCategory::Miscellaneous};

}  // namespace

std::string_view category_name(ColormapCategory category) {
    switch (category) {
        case ColormapCategory::PerceptuallyUniform: return "perceptually_uniform";
        case ColormapCategory::Sequential: return "sequential";
        case ColormapCategory::Diverging: return "diverging";
        case ColormapCategory::Cyclic: return "cyclic";
        case ColormapCategory::Miscellaneous: break;
    }
    return "miscellaneous";
}

std::optional<Table> colormap_table(std::string_view name) {
    if (const auto* r = find_record(colormap_records(), name)) return table_at(r->table);
    // The exact name is tried first, so a record named "a_r" wins over reversing "a".
    if (name.size() >= 2 && name.ends_with("_r")) {
        if (const auto* r = find_record(colormap_records(), name.substr(0, name.size() - 2))) {
            Table t = table_at(r->table);
            std::reverse(t.begin(), t.end());
            return t;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> list_colormaps(std::optional<std::string_view> category) {
    std::vector<std::string_view> names;
    std::optional<ColormapCategory> wanted;
    if (category) {
        const auto it = std::find_if(kCategories.begin(), kCategories.end(),
                                     [&](ColormapCategory c) { return category_name(c) == *category; });
        // An unknown category name yields an empty list rather than every name.
        if (it == kCategories.end()) return names;
        wanted = *it;
    }
    for (const auto& r : colormap_records())
        if (!wanted || r.category == *wanted) names.emplace_back(r.name);
    return names;
}

std::vector<std::string_view> list_palettes() {
    std::vector<std::string_view> names;
    for (const auto& r : palette_records()) names.emplace_back(r.name);
    return names;
}

std::optional<std::vector<Rgb>> categorical_palette(std::string_view name) {
    const auto* r = find_record(palette_records(), name);
    if (!r) return std::nullopt;
    std::vector<Rgb> colors;
    colors.reserve(r->count);
    // first counts colours, so the byte offset is three times it.
    const std::uint8_t* p = data::kPaletteBytes + std::size_t{r->first} * 3;
    for (std::uint32_t i = 0; i < r->count; ++i, p += 3) colors.push_back({p[0], p[1], p[2]});
    return colors;
}

}  // namespace quenlark_color::registry

// The fonts a document carries: one family per distinct face (font buffer and face index), each embedded in
// an @font-face rule. A face of a collection, which a browser could not pick out of the whole file, travels
// rebuilt as a font file of its own; any other font file travels whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/scene.h"

namespace quenlark::svg {

struct FontFamily {
    const quenlark_core::Bytes* bytes;  // identity of the font's byte buffer
    std::uint32_t index;                // face index within it
    std::string name;
};

// Families in first-use order.
using FontTable = std::vector<FontFamily>;

// Walks the nodes depth first, adding every run's face (runs without glyphs too) to the table and its
// @font-face rule to the style text.
void collect_fonts(std::span<const quenlark_core::Node> nodes, FontTable& table, std::string& style);

// The family of a run's face, or nullptr when the table does not hold it.
const std::string* family_of(const FontTable& table, const quenlark_core::FontData& font);

}  // namespace quenlark::svg

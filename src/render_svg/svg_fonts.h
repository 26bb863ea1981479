// The fonts a document carries: one family per distinct font buffer, each file embedded whole in an
// @font-face rule.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/scene.h"

namespace quenlark::svg {

// (identity of the font's byte buffer, family name), in first-use order.
using FontTable = std::vector<std::pair<const quenlark_core::Bytes*, std::string>>;

// Walks the nodes depth first, adding every run's font (runs without glyphs too) to the table and its
// @font-face rule to the style text.
void collect_fonts(std::span<const quenlark_core::Node> nodes, FontTable& table, std::string& style);

// The family of a run's font, or nullptr when the table does not hold it.
const std::string* family_of(const FontTable& table, const quenlark_core::FontData& font);

}  // namespace quenlark::svg

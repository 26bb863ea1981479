// Character-to-glyph lookup through a face's Unicode cmap subtables, tried in table order: platform 0,
// platform 3 encoding 1, and platform 3 encoding 10 in formats 12 and 13. The first subtable that maps the
// character to a glyph other than 0 decides.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/ot_face.h"

namespace quenlark_text {

class CmapLookup {
public:
    // The face must outlive the lookup.
    explicit CmapLookup(const OtFace& face);
    std::optional<std::uint16_t> glyph(char32_t c) const;
    bool covers(char32_t c) const { return glyph(c).has_value(); }

private:
    TableBlob table_;
    std::vector<BeReader> subtables_;  // Unicode subtables in table order
};

// Glyph of c in one subtable of any supported format (0, 4, 6, 10, 12, 13), or nullopt (also for glyph 0).
std::optional<std::uint16_t> subtable_glyph(const BeReader& sub, char32_t c);

}  // namespace quenlark_text

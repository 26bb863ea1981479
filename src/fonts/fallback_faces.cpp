#include "fonts/fallback_faces.h"

#include <vector>

#include "fonts/font_db.h"
#include "fonts/math_fonts.h"

namespace quenlark::fonts {

namespace {

constexpr const char* kFamilies[] = {
    "DejaVu Sans",     "Noto Sans Symbols 2", "Noto Sans Symbols", "Noto Sans Math", "Segoe UI Symbol",
    "Symbola",         "FreeSerif",           "Noto Sans CJK JP",  "Noto Sans",      "Arial Unicode MS",
};

std::vector<quenlark_core::FontData> build_fallback_faces() {
    std::vector<quenlark_core::FontData> faces{math_font()};
    const FontDatabase& db = font_db();
    for (const char* family : kFamilies)
        if (auto loaded = load_family(db, family, FaceTraits{})) faces.push_back(std::move(loaded->font));
    return faces;
}

}  // namespace

std::span<const quenlark_core::FontData> fallback_faces() {
    static const std::vector<quenlark_core::FontData> faces = build_fallback_faces();
    return faces;
}

std::span<const char* const> fallback_families() { return kFamilies; }

}  // namespace quenlark::fonts

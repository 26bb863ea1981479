#include "fonts/fallback_faces.h"

#include <optional>
#include <string_view>
#include <vector>

#include "fonts/font_db.h"
#include "fonts/math_fonts.h"

namespace quenlark::fonts {

namespace {

constexpr const char* kFamilies[] = {
    "DejaVu Sans",     "Noto Sans Symbols 2", "Noto Sans Symbols", "Noto Sans Math", "Segoe UI Symbol",
    "Symbola",         "FreeSerif",           "Noto Sans CJK JP",  "Noto Sans",      "Arial Unicode MS",
};

// Older releases of a family's font registered under another name: the same face, looked for under that
// name when none is installed under the list's own (Debian 12's fonts-noto-core names Noto Sans Symbols 2
// "Noto Sans Symbols2").
struct OlderName {
    std::string_view family;
    const char* older;
};
constexpr OlderName kOlderNames[] = {{"Noto Sans Symbols 2", "Noto Sans Symbols2"}};

std::optional<LoadedFace> load_listed_family(const FontDatabase& db, std::string_view family) {
    if (auto loaded = load_family(db, family, FaceTraits{})) return loaded;
    for (const OlderName& alias : kOlderNames)
        if (alias.family == family) return load_family(db, alias.older, FaceTraits{});
    return std::nullopt;
}

std::vector<quenlark_core::FontData> build_fallback_faces() {
    std::vector<quenlark_core::FontData> faces{math_font()};
    const FontDatabase& db = font_db();
    for (const char* family : kFamilies)
        if (auto loaded = load_listed_family(db, family)) faces.push_back(std::move(loaded->font));
    return faces;
}

}  // namespace

std::span<const quenlark_core::FontData> fallback_faces() {
    static const std::vector<quenlark_core::FontData> faces = build_fallback_faces();
    return faces;
}

std::span<const char* const> fallback_families() { return kFamilies; }

}  // namespace quenlark::fonts

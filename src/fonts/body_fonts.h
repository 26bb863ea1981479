// Body-face resolution: the preferred sans-serif family list, the cache of resolved body faces, and the
// font selectors of the text calls. Lock order: the body-face cache, then the family list inside it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace quenlark::fonts {

struct FaceStyle {
    bool bold = false;
    bool italic = false;
};

struct ResolvedFace {
    std::string family;
    std::string postscript_name;
    quenlark_core::FontData font;
};

std::vector<std::string> default_sans_serif();

// The first family of `families` that the font database finds and whose bytes load, else the embedded
// Liberation Sans face of the style. Never fails.
ResolvedFace resolve_from_host(const std::vector<std::string>& families, FaceStyle style);

// The cached face of the style, resolved against the current family list on first use.
ResolvedFace resolve_body(FaceStyle style);

// The four body faces in the order regular, bold, italic, bold-italic.
std::array<quenlark_core::FontData, 4> body_faces();

// "math" the active math font, "body" the regular face; otherwise bold when the selector contains "bold",
// italic when it contains "italic" or "oblique".
quenlark_core::FontData font_for_kind(std::string_view kind);
FaceStyle style_of_selector(std::string_view kind);

// Stores the list (an empty one restores the default) and then drops the body-face cache.
void set_sans_serif(std::vector<std::string> families);
// The stored list, or the default.
std::vector<std::string> get_sans_serif();

}  // namespace quenlark::fonts

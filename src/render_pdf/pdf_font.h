// One embedded font of a document: the glyphs drawn with it, their Unicode text, and its objects (a Type0
// font over a CID font whose CIDs are the glyph ids, a subset font program keeping those ids, widths and a
// ToUnicode map).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "render_pdf/pdf_objects.h"

namespace quenlark::pdf {

class EmbeddedFont {
public:
    // `font` must already have passed the face validity check.
    EmbeddedFont(quenlark_core::FontData font, std::string resource_name, ObjectId id);

    const std::string& resource_name() const { return resource_name_; }
    ObjectId id() const { return id_; }

    // Records that the glyph is drawn standing for `text`. Returns true when the ToUnicode map cannot say
    // that text for this glyph (several characters, none, or another character than the one it maps to),
    // so the drawing has to carry it as ActualText.
    bool note_glyph(std::uint16_t glyph_id, std::string_view text);

    // Writes the font's objects into the store, the Type0 font under id(); or a message when the font
    // program cannot be subset.
    std::optional<std::string> write(ObjectStore& store) const;

private:
    quenlark_core::FontData font_;
    std::string resource_name_;
    ObjectId id_;
    std::map<std::uint16_t, std::optional<char32_t>> glyphs_;  // drawn glyph -> its one character, if any
};

}  // namespace quenlark::pdf

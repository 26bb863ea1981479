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

    // Records that the glyph is drawn standing for `text` (UTF-8, possibly empty) and returns the text its
    // ToUnicode entry gives (empty for none). The first text a glyph is drawn for names it for good; an
    // empty text or one too long for a map entry names nothing.
    std::string_view note_glyph(std::uint16_t glyph_id, std::string_view text);

    // Writes the font's objects into the store, the Type0 font under id(). The font program is the subset of
    // the drawn glyphs, or the whole face when the subsetter refuses it.
    void write(ObjectStore& store) const;

private:
    quenlark_core::FontData font_;
    std::string resource_name_;
    ObjectId id_;
    std::map<std::uint16_t, std::string> glyphs_;  // drawn glyph -> its ToUnicode text (empty: no entry)
};

}  // namespace quenlark::pdf

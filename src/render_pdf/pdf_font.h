// One embedded font of a document: the glyphs drawn with it, their Unicode text, and its objects (a Type0
// font over a CID font whose CIDs are the glyph ids, a subset font program keeping those ids, widths and a
// ToUnicode map).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"
#include "render_pdf/font_characters.h"
#include "render_pdf/pdf_objects.h"

namespace quenlark::pdf {

class EmbeddedFont {
public:
    // `font` must already have passed the face validity check.
    EmbeddedFont(quenlark_core::FontData font, std::string resource_name, ObjectId id);

    const std::string& resource_name() const { return resource_name_; }
    ObjectId id() const { return id_; }

    // Records that the glyphs (ids in reading order) are drawn for one cluster standing for `text` (UTF-8)
    // and returns the text each one's ToUnicode entry gives. A glyph is named by what it draws
    // (glyph_names.h), when it is first drawn, for good; a name too long for a map entry names it not yet.
    std::vector<std::string_view> note_cluster(std::span<const std::uint16_t> glyph_ids, std::string_view text,
                                               bool right_to_left);
    // A glyph that draws nothing and is named by the default-ignorable character c, to be shown where c stands
    // in the text (FontCharacters::carriers_of, one glyph per character); nullopt when the face has none left.
    std::optional<std::uint16_t> note_carrier(char32_t c);

    // Writes the font's objects into the store, the Type0 font under id(). The font program is the subset of
    // the drawn glyphs, or the whole face when the subsetter refuses it.
    void write(ObjectStore& store) const;

private:
    FontCharacters& characters();  // opened when text is first drawn

    quenlark_core::FontData font_;
    std::string resource_name_;
    ObjectId id_;
    std::map<std::uint16_t, std::string> glyphs_;  // drawn glyph -> its ToUnicode text (empty: none yet)
    std::unique_ptr<FontCharacters> characters_;    // opened when text is first drawn
};

}  // namespace quenlark::pdf

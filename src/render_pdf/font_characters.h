// A face's character map both ways and the glyphs it shapes single characters into, read through the shaper
// so that they agree with the glyphs the text was shaped into. Built lazily: the reverse map when a glyph
// is first asked about, each character's glyphs when that character first is.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "core/scene.h"
#include "render_pdf/glyph_names.h"
#include "text/hb_ptr.h"
#include "text/ot_face.h"

namespace quenlark::pdf {

class FontCharacters final : public FaceCharacters {
public:
    // `font` must already have passed the face validity check.
    explicit FontCharacters(const quenlark_core::FontData& font);

    std::optional<std::uint16_t> glyph_of(char32_t c) override;
    std::span<const char32_t> characters_of(std::uint16_t glyph) override;
    std::span<const std::uint16_t> glyphs_alone(char32_t c) override;
    std::optional<std::vector<std::size_t>> sources(std::span<const std::uint16_t> glyphs, std::string_view text,
                                                    bool right_to_left) override;
    // Glyphs that can carry the default-ignorable character c in the text, best first: glyphs that draw
    // nothing and that the character map gives only default-ignorable characters, which the shaper drops, so
    // text never draws them. The face's own glyph for c comes first (some faces draw a mark for a
    // non-joiner: that one is none).
    std::vector<std::uint16_t> carriers_of(char32_t c);

private:
    quenlark_core::FontData font_;  // the face reads these bytes in place
    quenlark_text::OtFace face_;
    quenlark_text::HbPtr<hb_font_t> hb_font_;
    // The character map by glyph: every mapped character ordered by its glyph, then by itself.
    bool reverse_built_ = false;
    std::vector<std::uint16_t> reverse_glyphs_;
    std::vector<char32_t> reverse_chars_;
    std::map<char32_t, std::vector<std::uint16_t>> alone_;
    std::optional<std::vector<std::uint16_t>> carriers_;  // ascending
};

}  // namespace quenlark::pdf

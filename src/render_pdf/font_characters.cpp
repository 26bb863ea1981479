#include "render_pdf/font_characters.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quenlark::pdf {

FontCharacters::FontCharacters(const quenlark_core::FontData& font)
    : font_(font), face_(quenlark_text::open_or_throw(font_)), hb_font_(hb_font_create(face_.hb())) {}

std::optional<std::uint16_t> FontCharacters::glyph_of(char32_t c) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(hb_font_.get(), c, &glyph) || glyph == 0 || glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

std::span<const char32_t> FontCharacters::characters_of(std::uint16_t glyph) {
    if (!reverse_built_) {
        quenlark_text::HbPtr<hb_set_t> unicodes(hb_set_create());
        hb_face_collect_unicodes(face_.hb(), unicodes.get());
        if (!hb_set_allocation_successful(unicodes.get())) throw std::bad_alloc();
        std::vector<std::pair<std::uint16_t, char32_t>> pairs;
        for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &c);)
            if (const auto g = glyph_of(c)) pairs.emplace_back(*g, c);
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [g, c] : pairs) {
            reverse_glyphs_.push_back(g);
            reverse_chars_.push_back(c);
        }
        reverse_built_ = true;
    }
    const auto [lo, hi] = std::equal_range(reverse_glyphs_.begin(), reverse_glyphs_.end(), glyph);
    const auto first = static_cast<std::size_t>(lo - reverse_glyphs_.begin());
    return std::span<const char32_t>(reverse_chars_).subspan(first, static_cast<std::size_t>(hi - lo));
}

std::span<const std::uint16_t> FontCharacters::glyphs_alone(char32_t c) {
    if (const auto it = alone_.find(c); it != alone_.end()) return it->second;
    // Shaped as the text is (shape.cpp): properties guessed, no language, ignorables removed.
    quenlark_text::HbPtr<hb_buffer_t> buf(hb_buffer_create());
    const auto code = static_cast<std::uint32_t>(c);
    hb_buffer_add_utf32(buf.get(), &code, 1, 0, 1);
    hb_buffer_guess_segment_properties(buf.get());
    hb_buffer_set_language(buf.get(), HB_LANGUAGE_INVALID);
    hb_buffer_set_flags(buf.get(), HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape(hb_font_.get(), buf.get(), nullptr, 0);
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    std::vector<std::uint16_t> glyphs;
    for (unsigned int i = 0; i < n; ++i) glyphs.push_back(static_cast<std::uint16_t>(info[i].codepoint));
    return alone_.emplace(c, std::move(glyphs)).first->second;
}

}  // namespace quenlark::pdf

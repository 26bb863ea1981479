/*
 * Answers glyph and character questions for one face through HarfBuzz, with lazy caches. glyph_of
 * reads the nominal character map. characters_of builds, on its first call, parallel glyph and
 * character arrays sorted by glyph, then answers with equal_range. glyphs_alone shapes one
 * character and keeps the result per character. sources reshapes text and matches the glyphs to
 * their clusters. carriers_of relies on the reverse arrays and caches its own list.
 */
#include "render_pdf/font_characters.h"

#include <algorithm>
#include <new>
#include <utility>

#include "text/shaping_buffer.h"
#include "text/utf8.h"

namespace quenlark::pdf {

// Members start in declaration order, so font_ holds the bytes before face_ opens them.
FontCharacters::FontCharacters(const quenlark_core::FontData& font)
    : font_(font), face_(quenlark_text::open_or_throw(font_)), hb_font_(hb_font_create(face_.hb())) {}

std::optional<std::uint16_t> FontCharacters::glyph_of(char32_t c) {
    hb_codepoint_t glyph = 0;
    // Glyph 0 and ids wider than 16 bits count as unmapped.
    if (!hb_font_get_nominal_glyph(hb_font_.get(), c, &glyph) || glyph == 0 || glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

std::span<const char32_t> FontCharacters::characters_of(std::uint16_t glyph) {
    if (!reverse_built_) {
        quenlark_text::HbPtr<hb_set_t> unicodes(hb_set_create());
        hb_face_collect_unicodes(face_.hb(), unicodes.get());
        if (!hb_set_allocation_successful(unicodes.get())) throw std::bad_alloc();
        std::vector<std::pair<std::uint16_t, char32_t>> pairs;
        // Starting at HB_SET_VALUE_INVALID makes hb_set_next yield the first code point.
        // Characters that glyph_of rejects get no entry.
        for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(unicodes.get(), &c);)
            if (const auto g = glyph_of(c)) pairs.emplace_back(*g, c);
        // The sort is by glyph, then by character, which equal_range and the runs in carriers_of
        // need.
        std::sort(pairs.begin(), pairs.end());
        for (const auto& [g, c] : pairs) {
            reverse_glyphs_.push_back(g);
            reverse_chars_.push_back(c);
        }
        reverse_built_ = true;
    }
    // A glyph with no characters gives an empty span. The arrays never change after the build, so
    // spans stay valid.
    const auto [lo, hi] = std::equal_range(reverse_glyphs_.begin(), reverse_glyphs_.end(), glyph);
    const auto first = static_cast<std::size_t>(lo - reverse_glyphs_.begin());
    return std::span<const char32_t>(reverse_chars_).subspan(first, static_cast<std::size_t>(hi - lo));
}

std::span<const std::uint16_t> FontCharacters::glyphs_alone(char32_t c) {
    // The span points into a std::map node, which later inserts do not move.
    if (const auto it = alone_.find(c); it != alone_.end()) return it->second;
    char utf8[4];
    const auto buf = quenlark_text::shaping_buffer(quenlark_text::encode_utf8(c, utf8));
    hb_shape(hb_font_.get(), buf.get(), nullptr, 0);
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    std::vector<std::uint16_t> glyphs;
    for (unsigned int i = 0; i < n; ++i) glyphs.push_back(static_cast<std::uint16_t>(info[i].codepoint));
    return alone_.emplace(c, std::move(glyphs)).first->second;
}

std::optional<std::vector<std::size_t>> FontCharacters::sources(std::span<const std::uint16_t> glyphs,
                                                                std::string_view text, bool right_to_left) {
    const auto buf = quenlark_text::shaping_buffer(text, right_to_left ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Each glyph keeps the cluster of the character it was made from: marks, reordered vowel signs and the
    // parts of a ligature are not merged into their base's cluster.
    hb_buffer_set_cluster_level(buf.get(), HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
    hb_shape(hb_font_.get(), buf.get(), nullptr, 0);
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();
    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    // If shaping the text again does not give exactly these glyphs, by count or by any id, there
    // is no mapping.
    if (n != glyphs.size()) return std::nullopt;
    std::vector<std::size_t> out(n);
    for (unsigned int k = 0; k < n; ++k) {
        // The shaper lists right-to-left glyphs in visual order; the cluster's glyphs are in reading order.
        const hb_glyph_info_t& g = info[right_to_left ? n - 1 - k : k];
        if (g.codepoint != glyphs[k]) return std::nullopt;
        out[k] = g.cluster;
    }
    return out;
}

std::vector<std::uint16_t> FontCharacters::carriers_of(char32_t c) {
    if (!carriers_) {
        // The argument is irrelevant; the call only forces the build.
        characters_of(0);  // builds the map by glyph
        carriers_.emplace();
        // Each pass takes one run of equal glyphs. The glyph is silent only if every character in
        // its run is default-ignorable.
        for (std::size_t i = 0; i < reverse_glyphs_.size();) {
            const std::uint16_t glyph = reverse_glyphs_[i];
            bool silent = true;
            for (; i < reverse_glyphs_.size() && reverse_glyphs_[i] == glyph; ++i)
                silent = silent && quenlark_text::is_default_ignorable(reverse_chars_[i]);
            if (!silent) continue;
            // Only glyphs mapped from such characters alone are measured: bounding an outline is costly, and
            // a CJK face maps tens of thousands.
            hb_glyph_extents_t extents{};
            // A failed extents query also counts as no ink.
            const bool ink = hb_font_get_glyph_extents(hb_font_.get(), glyph, &extents) &&
                             (extents.width != 0 || extents.height != 0);
            // Runs come in ascending glyph order, so carriers_ stays sorted for the binary_search
            // below.
            if (!ink) carriers_->push_back(glyph);
        }
    }
    std::vector<std::uint16_t> out;
    const auto own = glyph_of(c);
    // The face's own glyph goes first only when it is a carrier itself. The loop below skips it so
    // that it is not listed twice.
    if (own && std::binary_search(carriers_->begin(), carriers_->end(), *own)) out.push_back(*own);
    for (const std::uint16_t glyph : *carriers_)
        if (glyph != own) out.push_back(glyph);
    return out;
}

}  // namespace quenlark::pdf

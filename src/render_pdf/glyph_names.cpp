#include "render_pdf/glyph_names.h"

#include <hb.h>

#include <algorithm>

#include "text/utf8.h"

namespace quenlark::pdf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A character that may name a glyph it is the character-map glyph of. Presentation forms (Arabic
// positional forms, Latin ligatures) and private-use characters name a shape, not the text it stands for.
bool names_text(char32_t c) {
    const bool presentation = (c >= 0xFB00 && c <= 0xFDFF) || (c >= 0xFE10 && c <= 0xFE1F) || (c >= 0xFE30 && c <= 0xFEFF);
    const bool private_use = (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
    return !presentation && !private_use && c != kReplacement && !quenlark_text::is_default_ignorable(c);
}

void decompose(char32_t c, std::u32string& out) {
    hb_codepoint_t a = 0, b = 0;
    if (!hb_unicode_decompose(hb_unicode_funcs_get_default(), c, &a, &b)) {
        out.push_back(c);
        return;
    }
    decompose(a, out);
    if (b != 0) decompose(b, out);
}

// The cluster's characters, each as the parts of its full canonical decomposition; a glyph takes whole
// characters or single parts.
class ClusterCharacters {
public:
    explicit ClusterCharacters(std::string_view text) {
        quenlark_text::for_each_char(text, [&](const quenlark_text::Utf8Char& ch) {
            if (quenlark_text::is_default_ignorable(ch.c)) return;
            chars_.push_back(ch.c);
            std::u32string parts;
            decompose(ch.c, parts);
            for (const char32_t p : parts) parts_.push_back({p, chars_.size() - 1, false});
        });
    }

    std::size_t size() const { return chars_.size(); }
    char32_t at(std::size_t k) const { return chars_[k]; }
    std::u32string all() const { return chars_; }

    bool whole_left(std::size_t k) const {
        return std::none_of(parts_.begin(), parts_.end(), [&](const Part& p) { return p.of == k && p.taken; });
    }
    std::vector<std::size_t> parts_left() const {
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (!parts_[i].taken) left.push_back(i);
        return left;
    }
    char32_t part(std::size_t i) const { return parts_[i].c; }

    // Takes character k whole.
    std::u32string take_whole(std::size_t k) {
        for (Part& p : parts_)
            if (p.of == k) p.taken = true;
        return std::u32string(1, chars_[k]);
    }

    // Takes the parts (ascending indexes) and spells them in text order: a character all of whose parts
    // are taken as itself, the others as their parts.
    std::u32string take(const std::vector<std::size_t>& parts) {
        std::u32string out;
        for (std::size_t at = 0; at < parts.size();) {
            const std::size_t of = parts_[parts[at]].of;
            std::size_t end = at;
            while (end < parts.size() && parts_[parts[end]].of == of) ++end;
            const auto total = static_cast<std::size_t>(
                std::count_if(parts_.begin(), parts_.end(), [&](const Part& p) { return p.of == of; }));
            if (end - at == total) {
                out.push_back(chars_[of]);
            } else {
                for (std::size_t i = at; i < end; ++i) out.push_back(parts_[parts[i]].c);
            }
            at = end;
        }
        for (const std::size_t i : parts) parts_[i].taken = true;
        return out;
    }

    // The parts left that spell `wanted` in any order, one each, ascending; nullopt when some are missing.
    std::optional<std::vector<std::size_t>> find(std::u32string_view wanted) const {
        std::vector<std::size_t> found;
        for (const char32_t c : wanted) {
            std::size_t i = 0;
            while (i < parts_.size() &&
                   (parts_[i].taken || parts_[i].c != c || std::find(found.begin(), found.end(), i) != found.end()))
                ++i;
            if (i == parts_.size()) return std::nullopt;
            found.push_back(i);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    struct Part {
        char32_t c;
        std::size_t of;  // index of the character
        bool taken;
    };
    std::u32string chars_;
    std::vector<Part> parts_;
};

// The first character naming text whose character-map glyph is `glyph`.
std::optional<char32_t> own_character(FaceCharacters& face, std::uint16_t glyph) {
    for (const char32_t c : face.characters_of(glyph))
        if (names_text(c)) return c;
    return std::nullopt;
}

// Rule 1: the glyph of a character of the cluster, or of a part of one.
std::optional<std::u32string> character_glyph(ClusterCharacters& chars, FaceCharacters& face, std::uint16_t glyph) {
    for (std::size_t k = 0; k < chars.size(); ++k)
        if (chars.whole_left(k) && face.glyph_of(chars.at(k)) == glyph) return chars.take_whole(k);
    for (const std::size_t i : chars.parts_left())
        if (face.glyph_of(chars.part(i)) == glyph) return chars.take({i});
    return std::nullopt;
}

// Rule 2: the glyph of a character that decomposes into characters left.
std::optional<std::u32string> composed_glyph(ClusterCharacters& chars, FaceCharacters& face, std::uint16_t glyph) {
    for (const char32_t c : face.characters_of(glyph)) {
        std::u32string parts;
        decompose(c, parts);
        if (const auto found = chars.find(parts)) return chars.take(*found);
    }
    return std::nullopt;
}

// Rule 3: a glyph of a character left that the face draws in several glyphs, each some character's own.
std::optional<std::u32string> split_glyph(ClusterCharacters& chars, FaceCharacters& face, std::uint16_t glyph,
                                          std::vector<bool>& split) {
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (!(split[k] || chars.whole_left(k))) continue;
        const auto alone = face.glyphs_alone(chars.at(k));
        if (std::find(alone.begin(), alone.end(), glyph) == alone.end()) continue;
        if (!std::all_of(alone.begin(), alone.end(), [&](std::uint16_t g) { return own_character(face, g).has_value(); }))
            continue;
        if (!split[k]) chars.take_whole(k);
        split[k] = true;
        return std::u32string(1, *own_character(face, glyph));
    }
    return std::nullopt;
}

std::string to_utf8(std::u32string_view chars) {
    std::string out;
    char buf[4];
    for (const char32_t c : chars) out += quenlark_text::encode_utf8(c, buf);
    return out;
}

}  // namespace

std::string naming_characters(std::string_view text) {
    std::string out;
    quenlark_text::for_each_char(text, [&](const quenlark_text::Utf8Char& ch) {
        if (!quenlark_text::is_default_ignorable(ch.c)) out += text.substr(ch.offset, ch.length);
    });
    return out;
}

std::vector<std::string> cluster_names(std::span<const std::uint16_t> glyphs, std::string_view text,
                                       const std::vector<bool>& named, FaceCharacters& face) {
    const std::size_t n = glyphs.size();
    std::vector<std::optional<std::u32string>> names(n);
    ClusterCharacters chars(text);
    for (std::size_t i = 0; i < n; ++i)
        if (glyphs[i] == 0) names[i] = std::u32string(1, kReplacement);

    const auto apply = [&](auto&& rule) {
        for (std::size_t i = 0; i < n; ++i)
            if (!names[i]) names[i] = rule(glyphs[i]);
    };
    apply([&](std::uint16_t g) { return character_glyph(chars, face, g); });
    apply([&](std::uint16_t g) { return composed_glyph(chars, face, g); });
    std::vector<bool> split(chars.size(), false);
    apply([&](std::uint16_t g) { return split_glyph(chars, face, g, split); });

    // Rule 4: the characters left go to one glyph whose name is still open.
    if (const auto left = chars.parts_left(); !left.empty()) {
        std::optional<std::size_t> taker;
        for (std::size_t i = 0; i < n && !taker; ++i)
            if (!names[i] && !named[i] && !own_character(face, glyphs[i])) taker = i;
        for (std::size_t i = 0; i < n && !taker; ++i)
            if (!names[i] && !named[i]) taker = i;
        if (taker) names[*taker] = chars.take(left);
    }

    // Rule 5.
    std::vector<std::string> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (!names[i]) {
            if (const auto own = own_character(face, glyphs[i])) {
                names[i] = std::u32string(1, *own);
            } else {
                names[i] = chars.size() > 0 ? chars.all() : std::u32string(1, kReplacement);
            }
        }
        out[i] = to_utf8(*names[i]);
    }
    return out;
}

}  // namespace quenlark::pdf

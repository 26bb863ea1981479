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
// characters or single parts. Each character's and each part's character-map glyph is looked up once, and
// what is taken is counted per character: a cluster may stack thousands of marks, and every glyph of it is
// matched against all of them.
class ClusterCharacters {
public:
    ClusterCharacters(std::string_view text, FaceCharacters& face) {
        quenlark_text::for_each_char(text, [&](const quenlark_text::Utf8Char& ch) {
            if (quenlark_text::is_default_ignorable(ch.c)) return;
            std::u32string parts;
            decompose(ch.c, parts);
            const char32_t mirror = hb_unicode_mirroring(hb_unicode_funcs_get_default(), ch.c);
            chars_.push_back({ch.c, ch.offset, face.glyph_of(ch.c), mirror,
                              mirror != ch.c ? face.glyph_of(mirror) : std::nullopt, parts_.size(), parts.size(), 0});
            for (const char32_t p : parts) parts_.push_back({p, chars_.size() - 1, face.glyph_of(p), false});
        });
    }

    std::size_t size() const { return chars_.size(); }
    char32_t at(std::size_t k) const { return chars_[k].c; }
    std::u32string all() const {
        std::u32string out;
        for (const Character& ch : chars_) out.push_back(ch.c);
        return out;
    }

    bool whole_left(std::size_t k) const { return chars_[k].taken == 0; }
    std::vector<std::size_t> parts_left() const {
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (!parts_[i].taken) left.push_back(i);
        return left;
    }

    // The first character left whole whose character-map glyph is `glyph`, else the first part left whose
    // glyph it is, else the first character left whole drawn mirrored in that glyph: named by the mirror,
    // what the glyph draws, and not by the character (the glyph of ")" stands for "(" in right-to-left
    // text, and for ")" everywhere else).
    std::optional<std::u32string> take_glyph_of(std::uint16_t glyph) {
        for (std::size_t k = 0; k < chars_.size(); ++k)
            if (chars_[k].taken == 0 && chars_[k].glyph == glyph) return take_whole(k);
        for (std::size_t i = 0; i < parts_.size(); ++i)
            if (!parts_[i].taken && parts_[i].glyph == glyph) return take({i});
        for (std::size_t k = 0; k < chars_.size(); ++k) {
            if (chars_[k].taken == 0 && chars_[k].mirror_glyph == glyph) {
                take_whole(k);
                return std::u32string(1, chars_[k].mirror);
            }
        }
        return std::nullopt;
    }

    // Takes character k whole.
    std::u32string take_whole(std::size_t k) {
        Character& ch = chars_[k];
        for (std::size_t i = ch.first_part; i < ch.first_part + ch.parts; ++i) parts_[i].taken = true;
        ch.taken = ch.parts;
        return std::u32string(1, ch.c);
    }

    // The parts left of the characters at byte offsets [start, end) of the text, ascending.
    std::vector<std::size_t> parts_left_in(std::size_t start, std::size_t end) const {
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const std::size_t at = chars_[parts_[i].of].offset;
            if (!parts_[i].taken && at >= start && at < end) left.push_back(i);
        }
        return left;
    }

    // Takes the parts (ascending indexes) and spells them in text order: a character all of whose parts
    // are taken as itself, the others as their parts.
    std::u32string take(const std::vector<std::size_t>& parts) {
        std::u32string out = spell(parts);
        for (const std::size_t i : parts) {
            if (!parts_[i].taken) ++chars_[parts_[i].of].taken;
            parts_[i].taken = true;
        }
        return out;
    }

    // The parts (ascending indexes) spelled in text order: a character whose parts are all among them as
    // itself, the others as their parts.
    std::u32string spell(const std::vector<std::size_t>& parts) const {
        std::u32string out;
        for (std::size_t at = 0; at < parts.size();) {
            const std::size_t of = parts_[parts[at]].of;
            std::size_t end = at;
            while (end < parts.size() && parts_[parts[end]].of == of) ++end;
            if (end - at == chars_[of].parts) {
                out.push_back(chars_[of].c);
            } else {
                for (std::size_t i = at; i < end; ++i) out.push_back(parts_[parts[i]].c);
            }
            at = end;
        }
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
    struct Character {
        char32_t c;
        std::size_t offset;                  // in the cluster's text
        std::optional<std::uint16_t> glyph;  // its character-map glyph
        char32_t mirror;                     // its Bidi_Mirroring_Glyph, or itself
        std::optional<std::uint16_t> mirror_glyph;
        std::size_t first_part;
        std::size_t parts;  // how many parts it has
        std::size_t taken;  // how many of them are taken
    };
    struct Part {
        char32_t c;
        std::size_t of;  // index of the character
        std::optional<std::uint16_t> glyph;
        bool taken;
    };
    std::vector<Character> chars_;
    std::vector<Part> parts_;
};

// The first character naming text whose character-map glyph is `glyph`.
std::optional<char32_t> own_character(FaceCharacters& face, std::uint16_t glyph) {
    for (const char32_t c : face.characters_of(glyph))
        if (names_text(c)) return c;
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
// Each character is asked about once.
class SplitCharacters {
public:
    explicit SplitCharacters(std::size_t size) : split_(size, false), glyphs_(size) {}

    std::optional<std::u32string> name(ClusterCharacters& chars, FaceCharacters& face, std::uint16_t glyph) {
        for (std::size_t k = 0; k < chars.size(); ++k) {
            if (!(split_[k] || chars.whole_left(k))) continue;
            const auto alone = own_glyphs_alone(face, k, chars.at(k));
            if (std::find(alone.begin(), alone.end(), glyph) == alone.end()) continue;
            if (!split_[k]) chars.take_whole(k);
            split_[k] = true;
            return std::u32string(1, *own_character(face, glyph));
        }
        return std::nullopt;
    }

private:
    // The glyphs character k (c) becomes alone when each is some character's own, else none.
    std::span<const std::uint16_t> own_glyphs_alone(FaceCharacters& face, std::size_t k, char32_t c) {
        if (!glyphs_[k]) {
            const auto alone = face.glyphs_alone(c);
            const bool own = std::all_of(alone.begin(), alone.end(),
                                         [&](std::uint16_t g) { return own_character(face, g).has_value(); });
            glyphs_[k] = own ? alone : std::span<const std::uint16_t>();
        }
        return *glyphs_[k];
    }

    std::vector<bool> split_;
    std::vector<std::optional<std::span<const std::uint16_t>>> glyphs_;
};

// The name spelled in UTF-8, or the empty string when it is longer than a name can be.
std::string to_name(std::u32string_view chars) {
    const auto units = chars.size() + static_cast<std::size_t>(std::count_if(
                                          chars.begin(), chars.end(), [](char32_t c) { return c >= 0x10000; }));
    std::string out;
    if (units > kMaxNameUnits) return out;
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
                                       const std::vector<bool>& named, FaceCharacters& face, bool right_to_left) {
    const std::size_t n = glyphs.size();
    std::vector<std::optional<std::u32string>> names(n);
    std::vector<std::vector<std::size_t>> parts_taken(n);  // by the glyphs that rules 4 and 5 name
    ClusterCharacters chars(text, face);
    for (std::size_t i = 0; i < n; ++i)
        if (glyphs[i] == 0) names[i] = std::u32string(1, kReplacement);

    const auto apply = [&](auto&& rule) {
        for (std::size_t i = 0; i < n; ++i)
            if (!names[i]) names[i] = rule(glyphs[i]);
    };
    const auto give = [&](std::size_t i, const std::vector<std::size_t>& parts) {
        parts_taken[i].insert(parts_taken[i].end(), parts.begin(), parts.end());
        std::sort(parts_taken[i].begin(), parts_taken[i].end());
        chars.take(parts);
        names[i] = chars.spell(parts_taken[i]);
    };
    const auto unnamed = [&](std::size_t i) { return !names[i] && !named[i]; };
    // Rule 1: the glyph of a character of the cluster, of a part of one, or of one's mirror.
    apply([&](std::uint16_t g) { return chars.take_glyph_of(g); });
    apply([&](std::uint16_t g) { return composed_glyph(chars, face, g); });
    SplitCharacters splits(chars.size());
    apply([&](std::uint16_t g) { return splits.name(chars, face, g); });

    // Rule 4: what the shaper made each glyph from.
    const bool open = std::any_of(names.begin(), names.end(), [](const auto& name) { return !name.has_value(); });
    if (open && !chars.parts_left().empty()) {
        if (const auto sources = face.sources(glyphs, text, right_to_left)) {
            std::vector<std::size_t> starts = *sources;
            std::sort(starts.begin(), starts.end());
            // A glyph named before takes its characters too: its name says them already.
            for (std::size_t i = 0; i < n; ++i) {
                if (names[i]) continue;
                const auto next = std::upper_bound(starts.begin(), starts.end(), (*sources)[i]);
                const auto parts = chars.parts_left_in((*sources)[i], next == starts.end() ? text.size() : *next);
                if (!parts.empty()) give(i, parts);
            }
        }
    }

    // Rule 5: the characters left go to one glyph that can stand for them.
    if (const auto left = chars.parts_left(); !left.empty()) {
        std::optional<std::size_t> taker;
        for (std::size_t i = 0; i < n && !taker; ++i)
            if (unnamed(i) && !own_character(face, glyphs[i])) taker = i;
        for (std::size_t i = 0; i < n && !taker; ++i)
            if (unnamed(i)) taker = i;
        for (std::size_t i = 0; i < n && !taker; ++i)
            if (!named[i] && !parts_taken[i].empty() && !own_character(face, glyphs[i])) taker = i;
        if (taker) give(*taker, left);
    }

    // Rule 6.
    const std::string cluster = to_name(chars.size() > 0 ? chars.all() : std::u32string(1, kReplacement));
    std::vector<std::string> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (names[i]) {
            out[i] = to_name(*names[i]);
        } else if (const auto own = own_character(face, glyphs[i])) {
            out[i] = to_name(std::u32string(1, *own));
        } else {
            out[i] = cluster;
        }
    }
    return out;
}

}  // namespace quenlark::pdf

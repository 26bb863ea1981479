#include "text/itemize.h"

#include <fribidi.h>

#include <algorithm>
#include <climits>
#include <new>
#include <optional>

#include "common/errors.h"
#include "text/utf8.h"

namespace quenlark_text {

namespace {

// Unknown covers unassigned and private-use characters: like Common and Inherited, they go with the text
// around them (HarfBuzz skips all three when it guesses a buffer's script).
bool has_own_script(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN;
}

// Brackets nested deeper than this are not paired for the script (the bidi algorithm stops at 63 too).
constexpr std::size_t kBracketDepth = 63;

// UAX #9 levels of one paragraph that is one line: rules P2-P3 (direction of the first strong character),
// X1-I2 with bracket pairs, and L1 for white space at the line's end.
std::vector<FriBidiLevel> embedding_levels(const std::vector<FriBidiChar>& chars) {
    const auto len = static_cast<FriBidiStrIndex>(chars.size());
    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), len, types.data());
    fribidi_get_bracket_types(chars.data(), len, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &direction, levels.data()) == 0)
        throw std::bad_alloc();
    // Without a map to fill, reordering the line only applies L1 to the white space at its end.
    if (fribidi_reorder_line(0, types.data(), len, 0, direction, levels.data(), nullptr, nullptr) == 0)
        throw std::bad_alloc();

    // Bidi controls and boundary neutrals (ZWJ, ZWNJ among them) take no part in the algorithm; they take
    // the level of the character before them (the first ones that of the first other character).
    std::optional<FriBidiLevel> before;
    std::size_t leading = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!FRIBIDI_IS_EXPLICIT_OR_BN(types[i])) {
            if (!before) std::fill_n(levels.begin(), leading, levels[i]);
            before = levels[i];
        } else if (before) {
            levels[i] = *before;
        } else {
            ++leading;
        }
    }
    return levels;
}

// Each character's script, its own or the one it takes from the text around it.
std::vector<hb_script_t> resolved_scripts(const std::vector<FriBidiChar>& chars) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::vector<hb_script_t> scripts(chars.size(), HB_SCRIPT_INVALID);
    struct OpenBracket {
        FriBidiChar id;
        std::size_t index;
    };
    std::vector<OpenBracket> open;
    hb_script_t current = HB_SCRIPT_INVALID;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const hb_script_t own = hb_unicode_script(unicode, chars[i]);
        if (has_own_script(own)) {
            // Text before the first character with a script takes that script.
            if (current == HB_SCRIPT_INVALID) std::fill_n(scripts.begin(), i, own);
            current = own;
            scripts[i] = own;
            continue;
        }
        scripts[i] = current;
        const FriBidiBracketType bracket = fribidi_get_bracket(chars[i]);
        if (bracket == FRIBIDI_NO_BRACKET) continue;
        const FriBidiChar id = FRIBIDI_BRACKET_ID(bracket);
        if (FRIBIDI_IS_BRACKET_OPEN(bracket)) {
            if (open.size() < kBracketDepth) open.push_back({id, i});
            continue;
        }
        const auto match = std::find_if(open.rbegin(), open.rend(), [&](const OpenBracket& o) { return o.id == id; });
        if (match == open.rend()) continue;
        // A closing bracket goes with its opening one, and the text after it with them.
        current = scripts[i] = scripts[match->index];
        open.erase(std::prev(match.base()), open.end());
    }
    return scripts;
}

}  // namespace

std::vector<TextPiece> itemize(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw quenlark::InternalError("text too long to shape");
    std::vector<FriBidiChar> chars;
    std::vector<std::size_t> offsets;
    for_each_char(text, [&](const Utf8Char& ch) {
        chars.push_back(ch.c);
        offsets.push_back(ch.offset);
    });
    std::vector<TextPiece> pieces;
    if (chars.empty()) return pieces;
    const std::vector<FriBidiLevel> levels = embedding_levels(chars);
    const std::vector<hb_script_t> scripts = resolved_scripts(chars);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const auto level = static_cast<std::uint8_t>(levels[i]);
        if (pieces.empty() || pieces.back().level != level || pieces.back().script != scripts[i]) {
            if (!pieces.empty()) pieces.back().end = offsets[i];
            pieces.push_back({offsets[i], text.size(), level, scripts[i]});
        }
    }
    return pieces;
}

std::vector<std::size_t> visual_order(std::span<const TextPiece> pieces) {
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::uint8_t highest = 0;
    for (const auto& p : pieces) highest = std::max(highest, p.level);
    // Going down to level 1 rather than to the lowest odd level gives the same order: the levels below that
    // one come in pairs that reverse the same stretches.
    for (unsigned level = highest; level >= 1; --level) {
        for (std::size_t i = 0; i < order.size();) {
            std::size_t j = i;
            while (j < order.size() && pieces[order[j]].level >= level) ++j;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                         order.begin() + static_cast<std::ptrdiff_t>(j));
            i = j == i ? i + 1 : j;
        }
    }
    return order;
}

}  // namespace quenlark_text

#include "text/itemize.h"

#include <algorithm>
#include <array>
#include <climits>

#include "common/errors.h"
#include "text/bidi.h"
#include "text/bidi_class.h"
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

// The classes of the characters that can put some character of a line above level 0: those written right to
// left, Arabic numbers, and the controls that open an embedding, override or isolate. Without one, the
// paragraph reads left to right and the bidi algorithm leaves every character at level 0 (European numbers
// included, which follow the paragraph's start); most labels are such text.
constexpr std::uint32_t kRaisesLevel = bidi_mask(BidiClass::R, BidiClass::AL, BidiClass::AN, BidiClass::LRE,
                                                 BidiClass::RLE, BidiClass::LRO, BidiClass::RLO, BidiClass::LRI,
                                                 BidiClass::RLI, BidiClass::FSI);

Utf8Char next_char(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte < 0x80 ? Utf8Char{byte, at, 1} : decode_utf8_at(text, at);
}

// Each character's script in text order: its own, or the one it takes from the text before it; a closing
// bracket takes that of its opening bracket, and so does the text after it. Characters before the first one
// with a script of its own get HB_SCRIPT_INVALID until that one comes, whose script they then take.
class ScriptWalk {
public:
    hb_script_t next(char32_t c, BracketKind bracket) {
        const hb_script_t own = script_of(c);
        if (has_own_script(own)) {
            if (first_ == HB_SCRIPT_INVALID) first_ = own;
            return current_ = own;
        }
        if (bracket == BracketKind::Opening) {
            if (depth_ < kBracketDepth) open_[depth_++] = {bracket_pair_id(c), current_};
        } else if (bracket == BracketKind::Closing) {
            const char32_t id = bracket_pair_id(c);
            for (std::size_t d = depth_; d-- > 0;) {
                if (open_[d].id != id) continue;
                current_ = open_[d].script == HB_SCRIPT_INVALID ? first_ : open_[d].script;
                depth_ = d;  // the pair and every bracket opened inside it are done
                break;
            }
        }
        return current_;
    }

private:
    // ASCII letters are Latin and the rest of ASCII is Common; asking HarfBuzz costs a call through its table.
    hb_script_t script_of(char32_t c) const {
        if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? HB_SCRIPT_LATIN : HB_SCRIPT_COMMON;
        return hb_unicode_script(unicode_, c);
    }

    struct OpenBracket {
        char32_t id;
        hb_script_t script;
    };
    hb_unicode_funcs_t* unicode_ = hb_unicode_funcs_get_default();
    std::array<OpenBracket, kBracketDepth> open_;
    std::size_t depth_ = 0;
    hb_script_t current_ = HB_SCRIPT_INVALID;
    hb_script_t first_ = HB_SCRIPT_INVALID;
};

// Appends characters to the pieces, starting a piece where the level or the script changes.
class PieceCutter {
public:
    PieceCutter(std::size_t text_size, std::vector<TextPiece>& pieces) : text_size_(text_size), pieces_(pieces) {}

    void add(std::size_t offset, std::uint8_t level, hb_script_t script) {
        // The first character with a script gives it to every piece before it.
        if (!has_script_ && script != HB_SCRIPT_INVALID) {
            for (TextPiece& p : pieces_) p.script = script;
            has_script_ = true;
        }
        if (!pieces_.empty() && pieces_.back().level == level && pieces_.back().script == script) return;
        if (!pieces_.empty()) pieces_.back().end = offset;
        pieces_.push_back({offset, text_size_, level, script});
    }

private:
    std::size_t text_size_;
    std::vector<TextPiece>& pieces_;
    bool has_script_ = false;
};

// The pieces of a text in which some character may leave level 0.
std::vector<TextPiece> itemize_bidi(std::string_view text) {
    std::vector<char32_t> chars;
    std::vector<std::uint32_t> offsets;  // the text is at most INT_MAX bytes
    chars.reserve(text.size());  // at most one character per byte
    offsets.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char ch = next_char(text, at);
        chars.push_back(ch.c);
        offsets.push_back(static_cast<std::uint32_t>(ch.offset));
        at += ch.length;
    }
    const std::vector<std::uint8_t> levels = bidi_levels(chars).levels;
    std::vector<TextPiece> pieces;
    PieceCutter cut(text.size(), pieces);
    ScriptWalk scripts;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        cut.add(offsets[i], levels[i], scripts.next(chars[i], bidi_properties(chars[i]).bracket));
    }
    return pieces;
}

}  // namespace

std::vector<TextPiece> itemize(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw quenlark::InternalError("text too long to shape");
    // One pass cuts a text that stays at level 0 by script alone; the first character that could raise a
    // level sends the text to the whole bidi algorithm instead.
    std::vector<TextPiece> pieces;
    PieceCutter cut(text.size(), pieces);
    ScriptWalk scripts;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char ch = next_char(text, at);
        const BidiProperties props = bidi_properties(ch.c);
        if (in_mask(props.cls, kRaisesLevel)) return itemize_bidi(text);
        cut.add(ch.offset, 0, scripts.next(ch.c, props.bracket));
        at += ch.length;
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

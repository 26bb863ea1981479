/*
 * Holds the embedded math fonts as lazily built statics, together with a process-wide,
 * mutex-guarded choice between the 'sans' and 'stix' math fontsets. set_mathtext_fontset writes
 * that choice, and every reader takes the lock. math_fonts reads the choice once and assembles a
 * MathFonts record of pointers into the caller's fonts and the statics. quoted_literal renders
 * names for error messages, escaping quotes, backslashes, common controls and invisible
 * characters.
 */
#include "module/math_fonts.h"

#include <cstdio>
#include <mutex>

#include "common/errors.h"
#include "module/body_fonts.h"
#include "module/embedded_fonts.h"
#include "module/fallback_faces.h"
#include "module/font_db.h"
#include "text/utf8.h"

namespace quenlark::module {

namespace {

// The mutex guards stix. False means the 'sans' fontset.
struct FontSet {
    std::mutex mutex;
    bool stix = false;
};

FontSet& font_set() {
    // The function-local static is built once, on first use, and C++ makes that thread-safe.
    static FontSet s;
    return s;
}

// Characters written as \u{..} in quoted names besides the controls: invisible format characters and line
// or paragraph separators, which would otherwise vanish from the message.
bool is_unprintable(char32_t c) {
    // Besides the controls, the listed code-point ranges are shown escaped by quoted_literal.
    return quenlark_text::is_control(c) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

const quenlark_core::FontData& fira_math_font() {
    // The embedded bytes are copied once on the first call. Every later call returns the same
    // object.
    static const quenlark_core::FontData f{copy_bytes(embedded::fira_math()), 0};
    return f;
}

const quenlark_core::FontData& stix_math_font() {
    static const quenlark_core::FontData f{copy_bytes(embedded::stix_two_math()), 0};
    return f;
}

const quenlark_core::FontData& math_symbol_font() {
    static const quenlark_core::FontData f{copy_bytes(embedded::math_symbols()), 0};
    return f;
}

bool mathtext_fontset_is_stix() {
    FontSet& s = font_set();
    std::lock_guard lock(s.mutex);
    return s.stix;
}

void set_mathtext_fontset(std::string_view name) {
    // Only the exact strings "sans" and "stix" are accepted; anything else, including other cases,
    // throws before the stored choice changes.
    if (name != "sans" && name != "stix")
        throw quenlark::ValueError("unknown mathtext fontset " + quoted_literal(name) + "; expected 'sans' or 'stix'");
    FontSet& s = font_set();
    std::lock_guard lock(s.mutex);
    s.stix = name == "stix";
}

std::string get_mathtext_fontset() { return mathtext_fontset_is_stix() ? "stix" : "sans"; }

// The fontset is read at each call, so a later set_mathtext_fontset changes what this returns.
const quenlark_core::FontData& math_font() { return mathtext_fontset_is_stix() ? stix_math_font() : fira_math_font(); }

MathFonts math_fonts(const quenlark_core::FontData& math, const std::array<quenlark_core::FontData, 4>& body,
                     std::string_view selector) {
    MathFonts m;
    // The fontset is read a single time, so m.stix and m.stix_fallback agree even if the setting
    // changes concurrently.
    m.stix = mathtext_fontset_is_stix();
    // The faces take the body entries in the order 0, 2, 1, 3, not their stored order.
    m.faces = {&body[0], &body[2], &body[1], &body[3]};
    m.symbol = &math_symbol_font();
    const FaceStyle style = style_of_selector(selector);
    m.bold = style.bold;
    m.italic = style.italic;
    m.fallback = fallback_faces();
    // The STIX face is offered as a fallback only when the fontset is not already STIX.
    m.stix_fallback = m.stix ? nullptr : &stix_math_font();
    // m keeps pointers to `math` and to the `body` entries, so the caller's fonts must outlive the
    // returned MathFonts.
    m.math = &math;
    return m;
}

std::string quoted_literal(std::string_view s) {
    std::string out = "\"";
    quenlark_text::for_each_char(s, [&](const quenlark_text::Utf8Char& ch) {
        switch (ch.c) {
            case '"': out += "\\\""; return;
            case '\\': out += "\\\\"; return;
            case '\t': out += "\\t"; return;
            case '\r': out += "\\r"; return;
            case '\n': out += "\\n"; return;
            case 0: out += "\\0"; return;
            default: break;
        }
        if (is_unprintable(ch.c)) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(ch.c));
            out += hex;
        } else {
            // The character's bytes are taken from the source by offset and length, not
            // re-encoded.
            out.append(s.substr(ch.offset, ch.length));
        }
    });
    out += '"';
    return out;
}

}  // namespace quenlark::module

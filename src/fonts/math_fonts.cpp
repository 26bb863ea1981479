/*
 * Keeps the embedded math faces as statics built on first use, and the active math font set as a
 * flag guarded by a mutex. math_fonts assembles a MathFonts record from them. It reads the flag
 * once, so the stix field and the presence of the STIX fallback always agree.
 */
#include "fonts/math_fonts.h"

#include <mutex>

#include "common/errors.h"
#include "fonts/body_fonts.h"
#include "fonts/embedded_fonts.h"
#include "fonts/fallback_faces.h"
#include "fonts/font_db.h"
#include "text/quoted_literal.h"

namespace quenlark::fonts {

namespace {

struct FontSet {
    std::mutex mutex;
    bool stix = false;
};

FontSet& font_set() {
    static FontSet s;
    return s;
}


}  // namespace

const quenlark_core::FontData& fira_math_font() {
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
    // The name is checked before the lock is taken, so a rejected name never touches the flag.
    if (name != "sans" && name != "stix")
        throw quenlark::ValueError("unknown mathtext fontset " + quenlark_text::quoted_literal(name) +
                                   "; expected 'sans' or 'stix'");
    FontSet& s = font_set();
    std::lock_guard lock(s.mutex);
    s.stix = name == "stix";
}

std::string get_mathtext_fontset() { return mathtext_fontset_is_stix() ? "stix" : "sans"; }

const quenlark_core::FontData& math_font() { return mathtext_fontset_is_stix() ? stix_math_font() : fira_math_font(); }

MathFonts math_fonts(const quenlark_core::FontData& math, const std::array<quenlark_core::FontData, 4>& body,
                     std::string_view selector) {
    MathFonts m;
    m.stix = mathtext_fontset_is_stix();
    // body arrives as regular, bold, italic, bold-italic, but faces is indexed by 2 * bold +
    // italic. So index 1 (italic) takes body[2] and index 2 (bold) takes body[1].
    m.faces = {&body[0], &body[2], &body[1], &body[3]};
    m.symbol = &math_symbol_font();
    const FaceStyle style = style_of_selector(selector);
    m.bold = style.bold;
    m.italic = style.italic;
    m.fallback = fallback_faces();
    m.stix_fallback = m.stix ? nullptr : &stix_math_font();
    m.math = &math;
    return m;
}

}  // namespace quenlark::fonts

// The embedded faces the math tests lay out with, loaded once per test binary.
#pragma once

#include <optional>
#include <string_view>

#include "core/scene.h"
#include "fonts/embedded_fonts.h"
#include "fonts/font_db.h"
#include "math/engine.h"
#include "math/math_font.h"

namespace quenlark_math_test {

// Builds font data from the bytes that copy_bytes returns for one embedded file, with 0 as the
// second field.
inline quenlark_core::FontData embedded_copy(quenlark::fonts::embedded::FontFile file) {
    return quenlark_core::FontData{quenlark::fonts::copy_bytes(file), 0};
}

// Seven faces, all built when a Faces is constructed; the tests compare a run's font with these
// members through same_font, so they must come from the single instance that faces() returns.
struct Faces {
    quenlark_core::FontData regular = embedded_copy(quenlark::fonts::embedded::liberation_sans_regular());
    quenlark_core::FontData italic = embedded_copy(quenlark::fonts::embedded::liberation_sans_italic());
    quenlark_core::FontData bold = embedded_copy(quenlark::fonts::embedded::liberation_sans_bold());
    quenlark_core::FontData bold_italic = embedded_copy(quenlark::fonts::embedded::liberation_sans_bold_italic());
    quenlark_core::FontData symbols = embedded_copy(quenlark::fonts::embedded::math_symbols());
    quenlark_core::FontData fira = embedded_copy(quenlark::fonts::embedded::fira_math());
    quenlark_core::FontData stix = embedded_copy(quenlark::fonts::embedded::stix_two_math());
};

// A function-local static is built on the first call and then shared for the rest of the binary,
// so pointers that FontSet keeps into it stay valid.
inline const Faces& faces() {
    static const Faces f;
    return f;
}

// An engine over one text, with the parsed faces it borrows kept beside it.
struct EngineOver {
    // Declared before engine so that it is initialised first; the engine is constructed over this
    // copy, not over the caller's set.
    quenlark_math::layout::FontSet fonts;
    // Dereferences the set's math pointer, so every set passed in must have one.
    quenlark_math::MathFont math;
    // Empty when the set has no stix fallback, and the engine then gets nullptr.
    std::optional<quenlark_math::MathFont> fallback;
    quenlark_math::layout::Engine engine;

    EngineOver(const quenlark_math::layout::FontSet& f, std::string_view text)
        : fonts(f),
          math(*f.math),
          fallback(f.stix_fallback ? std::optional<quenlark_math::MathFont>(*f.stix_fallback) : std::nullopt),
          engine(math, fallback ? &*fallback : nullptr, fonts, text) {}
};

}  // namespace quenlark_math_test

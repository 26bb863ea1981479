// The embedded math faces, the active math font set ("sans" or "stix") and the per-call record that tells
// the math engine which face serves which purpose.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/scene.h"

namespace quenlark::fonts {

// Each built once, on first use; every later call returns the same value (one byte identity).
const quenlark_core::FontData& fira_math_font();
const quenlark_core::FontData& stix_math_font();
const quenlark_core::FontData& math_symbol_font();

// Whether the active set is "stix" (false: "sans", the initial set).
bool mathtext_fontset_is_stix();
// "sans" or "stix", exactly; any other name throws ValueError and changes nothing.
void set_mathtext_fontset(std::string_view name);
std::string get_mathtext_fontset();

// STIX Two Math under "stix", else Fira Math.
const quenlark_core::FontData& math_font();

// References only; the body faces and the math font passed to math_fonts must outlive the record.
struct MathFonts {
    std::array<const quenlark_core::FontData*, 4> faces{};  // indexed by 2 * bold + italic
    std::span<const quenlark_core::FontData> fallback;
    const quenlark_core::FontData* symbol = nullptr;
    const quenlark_core::FontData* stix_fallback = nullptr;  // present only under "sans"
    const quenlark_core::FontData* math = nullptr;
    bool bold = false;
    bool italic = false;
    bool stix = false;
};

// `body` in the order regular, bold, italic, bold-italic (as body_faces gives them).
MathFonts math_fonts(const quenlark_core::FontData& math, const std::array<quenlark_core::FontData, 4>& body,
                     std::string_view selector = "body");

}  // namespace quenlark::fonts

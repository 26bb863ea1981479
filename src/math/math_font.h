// Font access for the math engine: one parsed face with its character map, advances, the MATH table's
// italics corrections, kerns, vertical variants and constants, and glyph outlines as scene paths. Font
// units become points by size / units per em; only outlines flip the font's y-up axis into y-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/scene.h"
#include "text/be_reader.h"

namespace quenlark_math {

// Receives a glyph outline in font units and appends path elements in scene points:
// (x, y) becomes (ox + scale * x, oy - scale * y), computed in f64.
struct Outliner {
    double ox = 0.0;
    double oy = 0.0;
    double scale = 1.0;
    quenlark_core::BezierPath path;

    void move_to(float x, float y) { path.move_to(map(x, y)); }
    void line_to(float x, float y) { path.line_to(map(x, y)); }
    void quad_to(float x1, float y1, float x, float y) { path.quad_to(map(x1, y1), map(x, y)); }
    void cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
        path.curve_to(map(x1, y1), map(x2, y2), map(x, y));
    }
    void close() { path.close(); }

private:
    quenlark_core::Point map(float x, float y) const {
        return {ox + scale * static_cast<double>(x), oy - scale * static_cast<double>(y)};
    }
};

// Outline bounds in font units, y up (every outline point counts, control points included).
struct GlyphBounds {
    float x_min = 0.0f, y_min = 0.0f, x_max = 0.0f, y_max = 0.0f;
};

enum class KernCorner : int { TopRight = 0, TopLeft = 1, BottomRight = 2, BottomLeft = 3 };

// One part of a vertical glyph assembly (a GlyphPartRecord of the MATH table), in font units.
struct AssemblyPart {
    std::uint16_t glyph = 0;
    float start_connector = 0.0f;  // the length that may overlap the part below
    float end_connector = 0.0f;    // the length that may overlap the part above
    float full_advance = 0.0f;     // the part's length along the assembly
    bool extender = false;         // may be repeated (or left out) to reach a size
};

// The glyph assembly of a glyph's vertical construction: its parts from bottom to top and the italics
// correction of the assembled glyph, in font units.
struct GlyphAssembly {
    std::vector<AssemblyPart> parts;
    float italic = 0.0f;
};

class MathFont {
public:
    // Borrows the bytes of `font`; a face that does not parse gives a font that maps nothing.
    explicit MathFont(const quenlark_core::FontData& font);
    ~MathFont();
    MathFont(MathFont&&) noexcept;
    MathFont& operator=(MathFont&&) noexcept;

    bool parsed() const { return impl_ != nullptr; }
    float units_per_em() const;
    const quenlark_core::FontData& font() const { return *font_; }

    std::optional<std::uint16_t> glyph(char32_t c) const;
    // A glyph other than 0, or nothing.
    std::optional<std::uint16_t> real_glyph(char32_t c) const;
    float advance(std::uint16_t glyph, float size) const;
    float italic(std::uint16_t glyph, float size) const;
    float math_kern(std::uint16_t glyph, KernCorner corner, float height, float size) const;
    std::uint16_t vertical_variant(std::uint16_t glyph, float size, float target) const;
    // The first vertical variant whose height at `size` reaches `target`; nothing when none does (or the
    // glyph has no variants).
    std::optional<std::uint16_t> reaching_variant(std::uint16_t glyph, float size, float target) const;
    // The vertical glyph assembly of the glyph's construction, when it has one with at least one part.
    std::optional<GlyphAssembly> vertical_assembly(std::uint16_t glyph) const;
    // MinConnectorOverlap of the MATH variants subtable in font units (0 without one).
    float min_connector_overlap() const;
    std::optional<GlyphBounds> bounds(std::uint16_t glyph) const;
    void outline(std::uint16_t glyph, Outliner& pen) const;

    // The MathConstants subtable, when the face has a MATH table that names one (possibly shorter than
    // the records a caller reads).
    std::optional<quenlark_text::BeReader> constants() const;

private:
    struct Impl;
    const quenlark_core::FontData* font_;
    std::unique_ptr<Impl> impl_;
};

// A MathValueRecord of MathConstants at `offset`, scaled to `size`: 0 when the subtable is too short for
// the whole record; default_fraction * size when the face has no constants.
float math_constant(const MathFont& font, std::size_t offset, float size, float default_fraction);

// A plain 16-bit value of MathConstants at `offset`, when the subtable holds it.
std::optional<std::int16_t> math_constant_i16(const MathFont& font, std::size_t offset);
std::optional<std::uint16_t> math_constant_u16(const MathFont& font, std::size_t offset);

// Byte offsets of the constants the engine reads.
namespace constant {
inline constexpr std::size_t ScriptPercentScaleDown = 0;
inline constexpr std::size_t ScriptScriptPercentScaleDown = 2;
inline constexpr std::size_t DisplayOperatorMinHeight = 6;
inline constexpr std::size_t AxisHeight = 12;
inline constexpr std::size_t SubscriptShiftDown = 24;
inline constexpr std::size_t SubscriptTopMax = 28;
inline constexpr std::size_t SubscriptBaselineDropMin = 32;
inline constexpr std::size_t SuperscriptShiftUp = 36;
inline constexpr std::size_t SuperscriptBottomMin = 44;
inline constexpr std::size_t SuperscriptBaselineDropMax = 48;
inline constexpr std::size_t SubSuperscriptGapMin = 52;
inline constexpr std::size_t SuperscriptBottomMaxWithSubscript = 56;
inline constexpr std::size_t SpaceAfterScript = 60;
inline constexpr std::size_t UpperLimitGapMin = 64;
inline constexpr std::size_t UpperLimitBaselineRiseMin = 68;
inline constexpr std::size_t LowerLimitGapMin = 72;
inline constexpr std::size_t LowerLimitBaselineDropMin = 76;
inline constexpr std::size_t FractionNumeratorShiftUp = 120;
inline constexpr std::size_t FractionDenominatorShiftDown = 128;
inline constexpr std::size_t FractionNumeratorGapMin = 136;
inline constexpr std::size_t FractionRuleThickness = 144;
inline constexpr std::size_t FractionDenominatorGapMin = 148;
inline constexpr std::size_t RadicalVerticalGap = 188;
inline constexpr std::size_t RadicalRuleThickness = 196;
inline constexpr std::size_t RadicalExtraAscender = 200;
inline constexpr std::size_t RadicalKernBeforeDegree = 204;
inline constexpr std::size_t RadicalKernAfterDegree = 208;
inline constexpr std::size_t RadicalDegreeBottomRaisePercent = 212;
}  // namespace constant

}  // namespace quenlark_math

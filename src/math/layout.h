// The vocabulary shared by every step of the math engine: the box, its drawing instructions, the atom of a
// math list and the alphabet style. Coordinates are points (f32) from the box origin, the left end of the
// baseline; y grows downward as in the scene.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "core/scene.h"

namespace quenlark_math::layout {

using quenlark_core::BezierPath;
using quenlark_core::Color;
using quenlark_core::FontData;
using quenlark_core::GlyphRun;
using quenlark_core::Point;

struct DrawGlyphs {
    GlyphRun run;
    float dx = 0.0f;
    float dy = 0.0f;
    std::optional<Color> color;
};

// A path is drawn moved by its offset: placing a box adds its offset there instead of moving every point of
// every path nested in it, and the points are moved once, when the formula is emitted. The offset starts
// at -0, which added to any coordinate leaves it as it is, -0 included.
inline constexpr Point kNoOffset{-0.0, -0.0};

struct DrawFill {
    BezierPath path;
    std::optional<Color> color;
    Point offset = kNoOffset;
};

struct DrawStroke {
    BezierPath path;
    float width = 0.0f;
    std::optional<Color> color;
    Point offset = kNoOffset;
};

// A box placed whole: its draws, each drawn moved by (dx, dy) after its own position or offset. Placing a
// large box adds one of these instead of moving every draw nested in it; the draws are moved when the
// formula is emitted (`flatten`).
struct DrawBox;

// An absent colour means the colour of the drawing call.
using Draw = std::variant<DrawGlyphs, DrawFill, DrawStroke, DrawBox>;

struct DrawBox {
    std::vector<Draw> draws;
    float dx = 0.0f;
    float dy = 0.0f;
};

// A glyph of the primary math font and the size it is set at (for MATH kerning of scripts).
using GlyphAt = std::pair<std::uint16_t, float>;

struct Layout {
    std::optional<GlyphAt> first;
    std::optional<GlyphAt> last;
    std::vector<Draw> draws;
    float width = 0.0f;
    float ascent = 0.0f;
    float depth = 0.0f;
    float italic = 0.0f;
};

enum class AtomClass : std::uint8_t { Ord = 0, Op = 1, Bin = 2, Rel = 3, Open = 4, Close = 5, Punct = 6, Inner = 7 };

enum class LimitsMode : std::uint8_t { NoLimits = 0, Limits = 1, Default = 2 };

struct Item {
    Layout layout;
    bool no_space = false;  // explicit spacing: no inter-atom space, no part in the Bin-to-Ord rule
    LimitsMode limits = LimitsMode::Default;
    AtomClass cls = AtomClass::Ord;
};

enum class FontStyle : std::uint8_t {
    Default = 0,
    Rm = 1,
    Bf = 2,
    It = 3,
    BfIt = 4,
    Bb = 5,
    Cal = 6,
    Frak = 7,
    Sf = 8,
    SfBf = 9,
    Tt = 10,
};

// Which face serves which purpose for one call. References only; the faces must outlive the record.
struct FontSet {
    std::array<const FontData*, 4> faces{};  // body faces, indexed by 2 * bold + italic
    std::span<const FontData> fallback;      // fallback faces of plain text
    const FontData* symbol = nullptr;        // the math symbol face
    const FontData* stix_fallback = nullptr;  // present only under the "sans" set
    const FontData* math = nullptr;          // the active math font
    bool bold = false;
    bool italic = false;
    bool stix = false;
};

}  // namespace quenlark_math::layout

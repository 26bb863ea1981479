/*
 * Opens a font as a HarfBuzz font scaled to its own units per em, so every HarfBuzz query answers
 * in font units, and converts those to points by multiplying by size over units per em. The
 * private state is made only when the font opens; every method checks it first and otherwise
 * answers 0, nothing, or the glyph it was given. Beside glyph lookup, advances, outlines and
 * bounds, it reads MATH italics, cut-in kerning, vertical variants and assemblies through
 * HarfBuzz, and the MATH constants straight from the table's bytes.
 */
#include "math/math_font.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <vector>

#include "text/cmap.h"
#include "text/ot_face.h"
#include "text/outline_pen.h"

namespace quenlark_math {
namespace {

constexpr hb_tag_t kMathTag = HB_TAG('M', 'A', 'T', 'H');

}  // namespace

struct MathFont::Impl {
    explicit Impl(quenlark_text::OtFace f)
        : face(std::move(f)), font(hb_font_create(face.hb())), cmap(face), math(face.table(kMathTag)) {
        const int s = static_cast<int>(face.units_per_em());
        // With a scale of units per em, an advance of 500 units at size 12 and 1000 units per em
        // becomes 500 × 12 / 1000 = 6 points.
        hb_font_set_scale(font, s, s);
    }
    ~Impl() { hb_font_destroy(font); }
    // Copying is deleted because the raw `hb_font_t` would be destroyed twice.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    quenlark_text::OtFace face;
    hb_font_t* font;
    quenlark_text::CmapLookup cmap;
    quenlark_text::TableBlob math;
};

MathFont::MathFont(const quenlark_core::FontData& font) : font_(&font) {
    // When the font does not open, `impl_` stays empty and every query takes its default.
    if (auto face = quenlark_text::OtFace::open(font)) impl_ = std::make_unique<Impl>(std::move(*face));
}

MathFont::~MathFont() = default;
MathFont::MathFont(MathFont&&) noexcept = default;
MathFont& MathFont::operator=(MathFont&&) noexcept = default;

// The guard on `impl_` in each scaling method keeps this 0 from ever being a divisor.
float MathFont::units_per_em() const { return impl_ ? static_cast<float>(impl_->face.units_per_em()) : 0.0f; }

std::optional<std::uint16_t> MathFont::glyph(char32_t c) const {
    if (!impl_) return std::nullopt;
    return impl_->cmap.glyph(c);
}

std::optional<std::uint16_t> MathFont::real_glyph(char32_t c) const {
    const auto g = glyph(c);
    // Glyph 0 is the missing-glyph glyph, so mapping to it counts as unmapped.
    if (!g || *g == 0) return std::nullopt;
    return g;
}

float MathFont::advance(std::uint16_t glyph, float size) const {
    if (!impl_) return 0.0f;
    const auto units = static_cast<float>(hb_font_get_glyph_h_advance(impl_->font, glyph));
    return units * size / units_per_em();
}

float MathFont::italic(std::uint16_t glyph, float size) const {
    if (!impl_) return 0.0f;
    const auto units = static_cast<float>(hb_ot_math_get_glyph_italics_correction(impl_->font, glyph));
    return units * size / units_per_em();
}

// HarfBuzz's own kern lookup picks the entry with <=; the rule here is the first height strictly above.
float MathFont::math_kern(std::uint16_t glyph, KernCorner corner, float height, float size) const {
    if (!impl_) return 0.0f;
    // The KernCorner values must match HarfBuzz's kern enumeration, since only the integer is
    // carried over.
    const auto kern = static_cast<hb_ot_math_kern_t>(static_cast<int>(corner));
    // A call with no buffer only reports how many entries exist.
    unsigned total = hb_ot_math_get_glyph_kernings(impl_->font, glyph, kern, 0, nullptr, nullptr);
    if (total == 0) return 0.0f;
    std::vector<hb_ot_math_kern_entry_t> entries(total);
    unsigned count = total;
    hb_ot_math_get_glyph_kernings(impl_->font, glyph, kern, 0, &count, entries.data());
    if (count == 0) return 0.0f;
    const float s = size / units_per_em();
    // The last entry carries the value above every correction height.
    std::size_t index = count - 1;
    // With heights of 1 and 3 points, a height of 1 is not below 1 and takes the second entry; a
    // height of 5 passes both and takes the last.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (height < static_cast<float>(entries[i].max_correction_height) * s) {
            index = i;
            break;
        }
    }
    return static_cast<float>(entries[index].kern_value) * s;
}

namespace {

std::vector<hb_ot_math_glyph_variant_t> vertical_variants(hb_font_t* font, std::uint16_t glyph) {
    // The bottom-to-top direction selects the vertical variants; the first call only counts them.
    const unsigned total = hb_ot_math_get_glyph_variants(font, glyph, HB_DIRECTION_BTT, 0, nullptr, nullptr);
    std::vector<hb_ot_math_glyph_variant_t> variants(total);
    unsigned count = total;
    if (total > 0) hb_ot_math_get_glyph_variants(font, glyph, HB_DIRECTION_BTT, 0, &count, variants.data());
    // The vector is cut to the entries the second call filled, never more than allocated.
    variants.resize(std::min(count, total));
    return variants;
}

}  // namespace

std::optional<std::uint16_t> MathFont::reaching_variant(std::uint16_t glyph, float size, float target) const {
    if (!impl_) return std::nullopt;
    const float s = size / units_per_em();
    for (const auto& v : vertical_variants(impl_->font, glyph)) {
        // Variants are checked in the font's order: advances of 1000 and 1500 units at 0.01 points
        // per unit give 10 and 15, so a target of 12 picks the second.
        if (static_cast<float>(v.advance) * s >= target) return static_cast<std::uint16_t>(v.glyph);
    }
    return std::nullopt;
}

std::uint16_t MathFont::vertical_variant(std::uint16_t glyph, float size, float target) const {
    if (!impl_) return glyph;
    if (const auto v = reaching_variant(glyph, size, target)) return *v;
    const auto variants = vertical_variants(impl_->font, glyph);
    // When no variant reaches the target, the last one serves, or the glyph itself when it has
    // none.
    return variants.empty() ? glyph : static_cast<std::uint16_t>(variants.back().glyph);
}

std::optional<GlyphAssembly> MathFont::vertical_assembly(std::uint16_t glyph) const {
    if (!impl_) return std::nullopt;
    const unsigned total =
        hb_ot_math_get_glyph_assembly(impl_->font, glyph, HB_DIRECTION_BTT, 0, nullptr, nullptr, nullptr);
    if (total == 0) return std::nullopt;
    std::vector<hb_ot_math_glyph_part_t> parts(total);
    unsigned count = total;
    hb_position_t italic = 0;
    // The italic correction comes back in font units and is left unscaled.
    hb_ot_math_get_glyph_assembly(impl_->font, glyph, HB_DIRECTION_BTT, 0, &count, parts.data(), &italic);
    GlyphAssembly out;
    out.italic = static_cast<float>(italic);
    for (unsigned i = 0; i < std::min(count, total); ++i) {
        const auto& p = parts[i];
        out.parts.push_back({static_cast<std::uint16_t>(p.glyph), static_cast<float>(p.start_connector_length),
                             static_cast<float>(p.end_connector_length), static_cast<float>(p.full_advance),
                             (p.flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
    }
    // An assembly whose parts could not be read is treated as absent.
    if (out.parts.empty()) return std::nullopt;
    return out;
}

float MathFont::min_connector_overlap() const {
    if (!impl_) return 0.0f;
    // Font units, unscaled; callers scale it with the parts.
    return static_cast<float>(hb_ot_math_get_min_connector_overlap(impl_->font, HB_DIRECTION_BTT));
}

void MathFont::outline(std::uint16_t glyph, Outliner& p) const {
    if (!impl_) return;
    quenlark_text::draw_glyph(impl_->font, glyph, p);
}

std::optional<GlyphBounds> MathFont::bounds(std::uint16_t glyph) const {
    Outliner p;  // font units, y flipped back below
    outline(glyph, p);
    std::optional<GlyphBounds> b;
    for (const auto& e : p.path.elements) {
        // Control points count as well, so the bounds of a curved glyph may reach past its ink.
        const int n = e.verb == quenlark_core::PathVerb::ClosePath  ? 0
                      : e.verb == quenlark_core::PathVerb::QuadTo  ? 2
                      : e.verb == quenlark_core::PathVerb::CurveTo ? 3
                                                                   : 1;
        for (int i = 0; i < n; ++i) {
            const auto x = static_cast<float>(e.pts[i].x);
            const auto y = static_cast<float>(-e.pts[i].y);
            if (!b) {
                b = GlyphBounds{x, y, x, y};
            } else {
                b->x_min = std::min(b->x_min, x);
                b->y_min = std::min(b->y_min, y);
                b->x_max = std::max(b->x_max, x);
                b->y_max = std::max(b->y_max, y);
            }
        }
    }
    // Nothing for a glyph with no outline points, or when the font did not open.
    return b;
}

std::optional<quenlark_text::BeReader> MathFont::constants() const {
    if (!impl_ || !impl_->math.present()) return std::nullopt;
    const auto header = impl_->math.reader();
    // The two bytes at offset 4 of the MATH header locate the constants; 0 means there are none.
    const auto offset = header.u16(4);
    if (!offset || *offset == 0) return std::nullopt;
    return header.tail(*offset);
}

float math_constant(const MathFont& font, std::size_t offset, float size, float default_fraction) {
    const auto table = font.constants();
    // Without the constants the fraction of the size serves: 0.25 at size 10 gives 2.5. A present
    // table too short at `offset` gives 0.
    if (!table) return default_fraction * size;
    if (!table->holds(offset, 4)) return 0.0f;
    return static_cast<float>(*table->i16(offset)) * size / font.units_per_em();
}

std::optional<std::int16_t> math_constant_i16(const MathFont& font, std::size_t offset) {
    const auto table = font.constants();
    // The raw font-unit value, unscaled; nothing without the constants.
    if (!table) return std::nullopt;
    return table->i16(offset);
}

std::optional<std::uint16_t> math_constant_u16(const MathFont& font, std::size_t offset) {
    const auto table = font.constants();
    if (!table) return std::nullopt;
    return table->u16(offset);
}

}  // namespace quenlark_math

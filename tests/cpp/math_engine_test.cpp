// The math engine on the embedded faces: font access, glyph choice, spacing, scripts, commands and
// constructions, checked through box geometry that follows from the glyphs' own metrics.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fonts/embedded_fonts.h"
#include "fonts/font_db.h"
#include "math/alphabets.h"
#include "math/box.h"
#include "math/color_arg.h"
#include "math/driver.h"
#include "math/engine.h"
#include "math/math_font.h"
#include "math/tables.h"

namespace {

using quenlark_core::FontData;
using namespace quenlark_math;
using namespace quenlark_math::layout;
namespace emb = quenlark::fonts::embedded;

// Wraps the bytes that copy_bytes returns for one embedded face in a FontData whose second field
// is zero. Every face the suite parses comes through this helper, except the hand-edited MATH
// table and the empty FontData.
FontData embedded_copy(emb::FontFile file) { return FontData{quenlark::fonts::copy_bytes(file), 0}; }

// Each member is built from its embedded face when a Faces is constructed. The FontSets returned
// below hold raw pointers to these members, so a Faces must outlive every set taken from it.
struct Faces {
    FontData regular = embedded_copy(emb::liberation_sans_regular());
    FontData italic = embedded_copy(emb::liberation_sans_italic());
    FontData bold = embedded_copy(emb::liberation_sans_bold());
    FontData bold_italic = embedded_copy(emb::liberation_sans_bold_italic());
    FontData symbols = embedded_copy(emb::math_symbols());
    FontData fira = embedded_copy(emb::fira_math());
    FontData stix = embedded_copy(emb::stix_two_math());

    // The four body faces go in the order regular, italic, bold, bold italic. Fira Math is the
    // math font and STIX Two Math is the fallback, so a character Fira lacks can still be found in
    // STIX.
    FontSet sans() const {
        FontSet s;
        s.faces = {&regular, &italic, &bold, &bold_italic};
        s.symbol = &symbols;
        s.stix_fallback = &stix;
        s.math = &fira;
        return s;
    }
    // Starts from the sans set and makes STIX Two the math font. The fallback is cleared so STIX
    // is never consulted twice, and the stix flag is raised.
    FontSet stix_set() const {
        FontSet s = sans();
        s.stix_fallback = nullptr;
        s.math = &stix;
        s.stix = true;
        return s;
    }
};

// A function-local static is built on the first call and kept for the rest of the run. The
// pointers handed out by sans() and stix_set() therefore stay valid in every test.
const Faces& faces() {
    static const Faces f;
    return f;
}

// An engine over one text with the parsed faces it borrows.
struct MathCase {
    // Members are initialised in declaration order. fonts, math and fallback therefore exist
    // before engine receives references and a pointer to them.
    FontSet fonts;
    MathFont math;
    std::optional<MathFont> fallback;
    Engine engine;

    // The fallback MathFont is built only when the set names a STIX fallback, so stix_set() cases
    // give the engine a null fallback pointer.
    MathCase(const FontSet& f, std::string_view text)
        : fonts(f),
          math(*f.math),
          fallback(f.stix_fallback ? std::optional<MathFont>(MathFont(*f.stix_fallback)) : std::nullopt),
          engine(math, fallback ? &*fallback : nullptr, fonts, text) {}

    // Parses the whole text from offset 0 to engine.length() with the default style. Display style
    // is off unless asked for.
    std::vector<Item> items(float size = 10.0f, bool display = false) {
        return engine.parse_items(0, engine.length(), FontStyle::Default, 0, display, size);
    }
    // Assembles at level 0, which is the only level that gets binary-operator spacing (see the
    // Assembly tests).
    Layout box(float size = 10.0f) { return engine.assemble(items(size), 0, size); }
};

// std::get throws std::bad_variant_access if the draw is not a DrawGlyphs, so a wrong draw kind
// fails the test loudly.
const GlyphRun& run_of(const Draw& d) { return std::get<DrawGlyphs>(d).run; }

// --- font access ---

TEST(MathFont, OutlinerMapsFontUnitsIntoScenePoints) {
    Outliner o;
    o.ox = 10.0;
    o.oy = 20.0;
    o.scale = 0.01;
    // Worked example: x = 10 + 100 × 0.01 = 11 and y = 20 − 700 × 0.01 = 13. Font y grows upward
    // and scene y grows downward, so the font y is subtracted.
    o.move_to(100.0f, 700.0f);
    ASSERT_EQ(o.path.elements.size(), 1u);
    EXPECT_DOUBLE_EQ(o.path.elements[0].pts[0].x, 11.0);
    EXPECT_DOUBLE_EQ(o.path.elements[0].pts[0].y, 13.0);
}

TEST(MathFont, VerticalVariantsRunFromTheBaseToTheLargest) {
    const MathFont fira(faces().fira);
    const auto paren = fira.real_glyph(U'(');
    ASSERT_TRUE(paren);
    // A target of zero is already met by the base glyph, so the base comes back unchanged. A huge
    // target runs out of variants and must return a different, larger one.
    EXPECT_EQ(fira.vertical_variant(*paren, 10.0f, 0.0f), *paren);
    const auto largest = fira.vertical_variant(*paren, 10.0f, 1e9f);
    EXPECT_NE(largest, *paren);
    // Each larger target never chooses a smaller glyph outline.
    float previous = 0.0f;
    // The targets rise from 5 to 1e9, and each chosen outline's bounding height must not shrink
    // compared with the previous one.
    for (float target : {5.0f, 15.0f, 25.0f, 40.0f, 1e9f}) {
        const auto v = fira.vertical_variant(*paren, 10.0f, target);
        const auto b = fira.bounds(v);
        ASSERT_TRUE(b);
        const float height = b->y_max - b->y_min;
        EXPECT_GE(height, previous);
        previous = height;
    }
}

TEST(MathFont, AGlyphWithoutKernInfoHasNoKern) {
    const MathFont fira(faces().fira);
    const auto one = fira.real_glyph(U'1');
    ASSERT_TRUE(one);
    for (auto corner : {KernCorner::TopRight, KernCorner::TopLeft, KernCorner::BottomRight, KernCorner::BottomLeft}) {
        // Every corner and every height, including a negative one and one far above the glyph,
        // must give zero for a glyph with no kern record.
        for (float h : {-5.0f, 0.0f, 3.0f, 50.0f}) EXPECT_EQ(fira.math_kern(*one, corner, h, 10.0f), 0.0f);
    }
}

TEST(MathFont, AFaceWithoutMathTableUsesTheDefaultFraction) {
    const MathFont body(faces().regular);
    EXPECT_FALSE(body.constants());
    // With no MATH table the constant is the given fraction of the size: 0.25 × 10 = 2.5. A
    // default-constructed FontData does not parse at all and maps no character.
    EXPECT_EQ(math_constant(body, constant::AxisHeight, 10.0f, 0.25f), 2.5f);
    const MathFont broken(FontData{});
    EXPECT_FALSE(broken.parsed());
    EXPECT_FALSE(broken.glyph(U'x'));
}

// The MATH table of a copy of Fira Math with its constants offset moved so that only the last `tail` bytes
// of the table remain in the constants subtable.
struct ShortConstants {
    std::vector<std::uint8_t> bytes;
    std::size_t subtable = 0;

    // Copies the whole Fira file, then finds the MATH record in the OpenType table directory. The
    // offset to the constants subtable in the MATH header is rewritten so that this subtable
    // starts only `tail` bytes before the table's end.
    explicit ShortConstants(std::size_t tail) {
        const auto& src = *faces().fira.data;
        bytes.assign(src.begin(), src.end());
        // OpenType integers are big-endian, so the high byte comes first.
        const auto u16 = [&](std::size_t at) { return std::size_t{bytes[at]} << 8 | bytes[at + 1]; };
        const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
        // numTables sits at byte 4 of the font header. Table records start at byte 12 and are 16
        // bytes each: tag, checksum, offset, length.
        const std::size_t tables = u16(4);
        for (std::size_t i = 0; i < tables; ++i) {
            const std::size_t rec = 12 + 16 * i;
            if (std::string(bytes.begin() + rec, bytes.begin() + rec + 4) != "MATH") continue;
            const std::size_t start = u32(rec + 8);
            const std::size_t length = u32(rec + 12);
            // `tail` must not exceed the table length, or the subtraction wraps around the
            // unsigned range.
            const std::size_t offset = length - tail;
            // The constants offset is the 16-bit field at bytes 4–5 of the MATH header, right
            // after its 4-byte version. It is written high byte first.
            bytes[start + 4] = static_cast<std::uint8_t>(offset >> 8);
            bytes[start + 5] = static_cast<std::uint8_t>(offset & 0xff);
            // If no MATH record is found, subtable stays 0, and the test checks for that before
            // using it.
            subtable = start + offset;
        }
    }
    // Reads the signed 16-bit value at `at` inside the moved subtable and scales it by size /
    // 1000. The 1000 matches the units per em the test asserts for this font.
    float value(std::size_t at, float size) const {
        const auto v = static_cast<std::int16_t>(bytes[subtable + at] << 8 | bytes[subtable + at + 1]);
        return static_cast<float>(v) * size / 1000.0f;
    }
};

TEST(MathFont, AConstantRecordCutByTheSubtableEndReadsZero) {
    // With 27 bytes left, the records around bytes 20–24 straddle the end of the subtable, so the
    // readable and the cut cases sit side by side.
    const ShortConstants s(27);
    ASSERT_NE(s.subtable, 0u);
    const FontData data{quenlark::fonts::copy_bytes(s.bytes), 0};
    const MathFont font(data);
    ASSERT_TRUE(font.parsed());
    ASSERT_EQ(font.units_per_em(), 1000.0f);
    ASSERT_TRUE(font.constants());
    // Bytes 20..24 lie inside; at 24 three bytes remain (a readable non-zero value), not the whole record.
    EXPECT_EQ(math_constant(font, 20, 10.0f, 0.5f), s.value(20, 10.0f));
    ASSERT_NE(s.value(24, 10.0f), 0.0f);
    // Both constants are expected to read zero rather than their passed fallback fractions (0.15
    // and 0.04). A record past the end is therefore not treated like a font with no MATH table.
    EXPECT_EQ(math_constant(font, constant::SubscriptShiftDown, 10.0f, 0.15f), 0.0f);
    EXPECT_EQ(math_constant(font, constant::SpaceAfterScript, 10.0f, 0.04f), 0.0f);
}

// --- glyph choice ---

TEST(Alphabets, StyledCodePointsAndHoles) {
    // Default style maps Latin letters into the Mathematical Alphanumeric italic range, e.g. x to
    // U+1D465.
    EXPECT_EQ(styled_char(U'x', FontStyle::Default), U'\U0001D465');
    // Italic h is a hole in that block, so the Letterlike Symbols character U+210E stands in.
    // Double-struck C and Fraktur R come from the same block for the same reason.
    EXPECT_EQ(styled_char(U'h', FontStyle::Default), U'\u210E');
    EXPECT_EQ(styled_char(U'C', FontStyle::Bb), U'\u2102');
    EXPECT_EQ(styled_char(U'1', FontStyle::Bb), U'\U0001D7D9');
    // Calligraphic has no digits, so '1' stays itself. Bold Greek alpha is also left unchanged.
    // Such characters are flagged to try the symbol face first.
    EXPECT_EQ(styled_char(U'1', FontStyle::Cal), U'1');
    EXPECT_EQ(styled_char(U'R', FontStyle::Frak), U'\u211C');
    EXPECT_EQ(styled_char(U'\u03B1', FontStyle::Bf), U'\u03B1');
    EXPECT_TRUE(char_placement(U'1', FontStyle::Cal).symbol_first);
    EXPECT_FALSE(char_placement(U'A', FontStyle::Rm).symbol_first);
}

TEST(GlyphChoice, SansTakesLettersFromTheBodyFacesAndStixFromTheMathFont) {
    MathCase sans(faces().sans(), "x");
    const Layout x = sans.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    ASSERT_EQ(x.draws.size(), 1u);
    // The plain sans set draws letters from the body faces: default-style x uses the italic face,
    // carries a positive italic correction and is not flagged first.
    EXPECT_TRUE(run_of(x.draws[0]).font.same_font(faces().italic));
    EXPECT_GT(x.italic, 0.0f);
    EXPECT_FALSE(x.first);

    const Layout gamma = sans.engine.styled_glyph_box(U'\u0393', FontStyle::Default, 10.0f);
    EXPECT_TRUE(run_of(gamma.draws[0]).font.same_font(faces().regular));
    const Layout star = sans.engine.styled_glyph_box(U'\u2217', FontStyle::Default, 10.0f);
    EXPECT_TRUE(run_of(star.draws[0]).font.same_font(faces().symbols));

    // Under the STIX set the same x is drawn from STIX as the styled code point itself. Its box
    // width is exactly the glyph's advance.
    MathCase stix(faces().stix_set(), "x");
    const Layout sx = stix.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    const auto& run = run_of(sx.draws[0]);
    EXPECT_TRUE(run.font.same_font(faces().stix));
    EXPECT_EQ(run.text, "\U0001D465");
    EXPECT_TRUE(sx.first);
    EXPECT_EQ(sx.width, run.glyphs[0].advance);
}

TEST(GlyphChoice, AnUnmappedCharacterIsTheMissingGlyphOfTheMathFont) {
    MathCase sans(faces().sans(), "x");
    // U+10FFFD is a private-use code point that no face maps, so the result is glyph 0 drawn from
    // the math font.
    const Layout box = sans.engine.math_glyph_box(U'\U0010FFFD', 10.0f);
    const auto& run = run_of(box.draws[0]);
    EXPECT_EQ(run.glyphs[0].glyph_id, 0);
    EXPECT_TRUE(run.font.same_font(faces().fira));
}

// --- assembly and spacing ---

TEST(Assembly, BinaryOperatorsGetMediumSpaceOnlyAtLevelZero) {
    MathCase s(faces().sans(), "a+b");
    const float parts = s.engine.styled_glyph_box(U'a', FontStyle::Default, 10.0f).width +
                        s.engine.styled_glyph_box(U'+', FontStyle::Default, 10.0f).width +
                        s.engine.styled_glyph_box(U'b', FontStyle::Default, 10.0f).width;
    // Medium space is 4/18 of the size: 10 × 4 / 18 ≈ 2.222. At level 0, "a+b" gets one on each
    // side of the plus, about 4.444 in all.
    const float medium = 10.0f * 4.0f / 18.0f;
    EXPECT_FLOAT_EQ(s.engine.assemble(s.items(), 0, 10.0f).width, parts + 2.0f * medium);
    // At level 1 the same items assemble with no extra space at all, so the width is just the sum
    // of the three glyphs.
    EXPECT_FLOAT_EQ(s.engine.assemble(s.items(), 1, 10.0f).width, parts);
}

TEST(Assembly, LeadingAndDoubledBinariesBecomeOrdinary) {
    MathCase lead(faces().sans(), "+b");
    auto items = lead.items();
    const float w = items[0].layout.width + items[1].layout.width;
    // A binary operator with nothing before it is treated as ordinary, so the width is exactly the
    // two glyph widths.
    EXPECT_FLOAT_EQ(lead.engine.assemble(std::move(items), 0, 10.0f).width, w);

    MathCase twice(faces().sans(), "a++b");
    auto it2 = twice.items();
    float sum = 0.0f;
    for (const auto& i : it2) sum += i.layout.width;
    // a Bin(+) Ord(+) b: medium space on both sides of the first plus, none after the second.
    EXPECT_FLOAT_EQ(twice.engine.assemble(std::move(it2), 0, 10.0f).width, sum + 2.0f * (10.0f * 4.0f / 18.0f));
}

TEST(Assembly, SpacingItemsBlockTheTableAndOpGetsThinSpaceInScripts) {
    MathCase s(faces().sans(), "a\\,b");
    auto items = s.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[1].no_space);
    // A thin space is 0.16667 of the size, 1.6667 here. Because no_space is set on it, the spacing
    // table adds nothing around it, and the assembled width equals the plain sum.
    EXPECT_FLOAT_EQ(items[1].layout.width, 10.0f * 0.16667f);
    float sum = 0.0f;
    for (const auto& i : items) sum += i.layout.width;
    EXPECT_FLOAT_EQ(s.engine.assemble(std::move(items), 0, 10.0f).width, sum);

    MathCase op(faces().sans(), "\\sin x");
    auto opi = op.items();
    float osum = 0.0f;
    for (const auto& i : opi) osum += i.layout.width;
    // At level 2, Op followed by Ord still gets a thin space of 3/18 em (10 × 3 / 18 ≈ 1.667). The
    // medium spaces checked above are dropped there.
    EXPECT_FLOAT_EQ(op.engine.assemble(std::move(opi), 2, 10.0f).width, osum + 10.0f * 3.0f / 18.0f);
}

TEST(Assembly, BraceGroupIsOrdinary) {
    MathCase s(faces().sans(), "a{+}b");
    auto items = s.items();
    // The braces make one item, classed Ord, so the plus inside gets no binary spacing.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].cls, AtomClass::Ord);
    float sum = 0.0f;
    for (const auto& i : items) sum += i.layout.width;
    EXPECT_FLOAT_EQ(s.engine.assemble(std::move(items), 0, 10.0f).width, sum);
}

// --- scripts and limits ---

TEST(Scripts, ScriptSizesFollowTheMathPercentages) {
    MathCase fira(faces().sans(), "x^{y^z}");
    const Layout box = fira.box();
    ASSERT_EQ(box.draws.size(), 3u);
    // Draws are x, y, z in order. The first script level is 72 % of the size, 7.2.
    EXPECT_EQ(run_of(box.draws[1]).size, 10.0f * 0.72f);
    // The second level is written as 7.2 × (0.58 / 0.72) rather than 5.8. That spelling reproduces
    // the same float the engine must compute, since the comparison is exact.
    EXPECT_EQ(run_of(box.draws[2]).size, (10.0f * 0.72f) * (0.58f / 0.72f));
    MathCase small(faces().sans(), "x^y");
    const Layout sbox = small.box(5.0f);
    // At size 5 the script is expected at 4.0, above 5 × 0.72 = 3.6. So small bases do not shrink
    // their scripts by the plain percentage.
    EXPECT_EQ(run_of(sbox.draws[1]).size, 4.0f);
}

TEST(Scripts, OrderOfScriptsDoesNotMatterAndDoubleSuperscriptNests) {
    MathCase a(faces().sans(), "x_1^2");
    MathCase b(faces().sans(), "x^2_1");
    const Layout la = a.box();
    const Layout lb = b.box();
    // Subscript and superscript are placed the same whichever is written first, so all three
    // metrics match exactly.
    EXPECT_EQ(la.width, lb.width);
    EXPECT_EQ(la.ascent, lb.ascent);
    EXPECT_EQ(la.depth, lb.depth);

    MathCase twice(faces().sans(), "x^2^3");
    auto items = twice.items();
    // "x^2^3" yields a single item, meaning the second superscript attaches inside the first
    // instead of starting a new atom.
    EXPECT_EQ(items.size(), 1u);
}

TEST(Scripts, LimitsStackInDisplayStyleAndCentre) {
    MathCase text(faces().sans(), "\\sum_0^1");
    MathCase display(faces().sans(), "\\displaystyle\\sum_0^1");
    const Layout t = text.box();
    const Layout d = display.box();
    // Side scripts widen the operator; stacked ones are centred over it.
    const auto& sum_run = run_of(t.draws[0]);
    // In text style the limits sit at the side, so the box is wider than the sum sign's own
    // advance.
    EXPECT_GT(t.width, sum_run.glyphs[0].advance);
    const auto& base = std::get<DrawFill>(d.draws[0]);  // display variant drawn as an outline
    EXPECT_FALSE(base.path.empty());
    const auto& sup = std::get<DrawGlyphs>(d.draws[1]);
    const auto& sub = std::get<DrawGlyphs>(d.draws[2]);
    // Scene y grows downward: the superscript is moved up (negative dy) and the subscript down
    // (positive dy), which makes the display box taller.
    EXPECT_LT(sup.dy, 0.0f);
    EXPECT_GT(sub.dy, 0.0f);
    EXPECT_GT(d.ascent, t.ascent);

    MathCase integral(faces().sans(), "\\displaystyle\\int_0^1");
    const Layout i = integral.box();
    EXPECT_LT(std::get<DrawGlyphs>(i.draws[1]).dy, 0.0f);
    // An integral in display style keeps its scripts at the side, so both are shifted right of the
    // sign rather than stacked.
    EXPECT_GT(std::get<DrawGlyphs>(i.draws[1]).dx, 0.0f);
    EXPECT_GT(std::get<DrawGlyphs>(i.draws[2]).dx, 0.0f);

    // \nolimits keeps the scripts of an Op at its side even in display style: wider and lower than stacked.
    MathCase side(faces().sans(), "\\displaystyle\\sum\\nolimits_0^1");
    const Layout sd = side.box();
    ASSERT_EQ(sd.draws.size(), 3u);
    EXPECT_FALSE(std::get<DrawFill>(sd.draws[0]).path.empty());
    // Side scripts add their width to the operator and sit closer to the baseline than stacked
    // limits, hence wider but shallower than the display box d.
    EXPECT_GT(sd.width, d.width);
    EXPECT_LT(sd.ascent, d.ascent);
    EXPECT_LT(sd.depth, d.depth);

    MathCase forced(faces().sans(), "x\\limits^2");
    const Layout f = forced.box();
    const auto& x = run_of(f.draws[0]);
    const auto& two = std::get<DrawGlyphs>(f.draws[1]);
    // \limits forces stacking even on an ordinary x, so the width is the larger of the two
    // advances with no extra space.
    EXPECT_FLOAT_EQ(f.width, std::max(x.glyphs[0].advance, two.run.glyphs[0].advance));
}

// --- commands ---

TEST(Commands, ReadCommandAndArguments) {
    MathCase s(faces().sans(), "\\alpha2\\,x{ab{c}}\\");
    const auto a = s.engine.read_command(0);
    EXPECT_EQ(a.name, "alpha");
    // `next` is the offset just past the name. A command name is a run of letters, so the digit at
    // 6 ends it.
    EXPECT_EQ(a.next, 6u);
    // A non-letter after the backslash forms a one-character name.
    EXPECT_EQ(s.engine.read_command(7).name, ",");
    const auto arg = s.engine.read_arg(10, s.engine.length());
    EXPECT_EQ(arg.start, 11u);
    // The argument covers the inside of the outer braces, 11 up to the closing brace at 16. The
    // nested {c} is counted so its brace does not end the argument.
    EXPECT_EQ(arg.end, 16u);
    const auto tail = s.engine.read_command(s.engine.length() - 1);
    // A backslash with nothing after it reads an empty name rather than running past the text.
    EXPECT_EQ(tail.name, "");
}

TEST(Commands, UnknownNamesAreReportedAndDrawnUpright) {
    MathCase s(faces().sans(), "\\foo \\foo \\lbrace \\{ \\alpha\\");
    const Layout box = s.box();
    // Names are reported in order and with repeats. lbrace and \{ are not known as plain commands
    // here, and the trailing backslash adds an empty name.
    EXPECT_EQ(s.engine.unknown(), (std::vector<std::string>{"foo", "foo", "lbrace", "{", ""}));
    const auto& f = run_of(box.draws[0]);
    // The unknown name's first letter is drawn on its own from the upright regular face.
    EXPECT_EQ(f.text, "f");
    EXPECT_TRUE(f.font.same_font(faces().regular));
}

TEST(Commands, SymbolsOperatorsAndStyles) {
    MathCase s(faces().sans(), "\\ne\\neq\\le\\mathbf{x}\\lim\\operatorname{arg\\,max}");
    auto items = s.items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].cls, AtomClass::Rel);
    EXPECT_EQ(run_of(items[0].layout.draws[0]).text, "\u2260");
    // \ne and \neq both yield U+2260, and \le yields U+2264.
    EXPECT_EQ(run_of(items[1].layout.draws[0]).text, "\u2260");
    EXPECT_EQ(run_of(items[2].layout.draws[0]).text, "\u2264");
    EXPECT_TRUE(run_of(items[3].layout.draws[0]).font.same_font(faces().bold));
    EXPECT_EQ(items[4].cls, AtomClass::Op);
    // \lim is one Op item holding a draw for each of its three letters.
    EXPECT_EQ(items[4].layout.draws.size(), 3u);
    // The name built from "arg\,max" is expected to make eight draws in total.
    EXPECT_EQ(items[5].layout.draws.size(), 8u);
    EXPECT_TRUE(s.engine.unknown().empty());
}

TEST(Commands, StrayRightVanishes) {
    MathCase s(faces().sans(), "x \\right)");
    // A \right with no \left produces no item and is not reported as unknown.
    EXPECT_EQ(s.items().size(), 1u);
    EXPECT_TRUE(s.engine.unknown().empty());
}

// --- delimiters ---

TEST(Delimiters, NamesAndPairs) {
    EXPECT_EQ(tables::delimiter("lbrace"), U'{');
    EXPECT_EQ(tables::delimiter("Vert"), U'\u2016');
    EXPECT_FALSE(tables::delimiter("foo"));
    // The inner pair nests in the outer one, and both collapse into a single Inner item, followed
    // by y.
    MathCase s(faces().sans(), "\\left( \\left[ x \\right] \\right) y");
    auto items = s.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].cls, AtomClass::Inner);
    // Outer "(" then inner "[", x, "]" then ")".
    EXPECT_EQ(items[0].layout.draws.size(), 5u);
}

TEST(Delimiters, GrowAroundATallBody) {
    MathCase s(faces().sans(), "\\left(\\frac{a}{b}\\right)");
    auto items = s.items();
    ASSERT_EQ(items.size(), 1u);
    const Layout& box = items[0].layout;
    // Around a fraction the parenthesis is grown into an outline, a DrawFill, instead of a plain
    // glyph. Its box then rises above the plain parenthesis glyph.
    ASSERT_TRUE(std::holds_alternative<DrawFill>(box.draws.front()));
    const MathCase ref(faces().sans(), "(");
    const float paren_height = ref.engine.math_glyph_box(U'(', 10.0f).ascent;
    EXPECT_GT(box.ascent, paren_height);
}

// --- accents, environments, colours ---

TEST(Accents, WideAndNarrowWidths) {
    MathCase s(faces().sans(), "\\hat{xyz}\\widehat{xyz}\\ddot{a}");
    auto items = s.items(20.0f);
    const auto& hat = std::get<DrawStroke>(items[0].layout.draws.back());
    const auto& wide = std::get<DrawStroke>(items[1].layout.draws.back());
    // Elements 0 and 2 of the accent stroke are its two ends, so their x difference is the
    // accent's span.
    const double hat_span = hat.path.elements[2].pts[0].x - hat.path.elements[0].pts[0].x;
    const double wide_span = wide.path.elements[2].pts[0].x - wide.path.elements[0].pts[0].x;
    // At size 20 the narrow hat is a fixed 0.66 em, 13.2, whatever the base. The wide hat spans
    // the full width of its base.
    EXPECT_NEAR(hat_span, 0.66 * 20.0, 1e-4);
    EXPECT_NEAR(wide_span, items[1].layout.width, 1e-4);
    // The stroke width is 1.1 at size 20. The \bar later is 0.7 at size 10, so stroke widths are
    // not one fixed fraction of the size.
    EXPECT_FLOAT_EQ(hat.width, 1.1f);
    const auto n = items[2].layout.draws.size();
    EXPECT_TRUE(std::holds_alternative<DrawFill>(items[2].layout.draws[n - 1]));
    // The last two draws of \ddot are filled shapes, one for each dot.
    EXPECT_TRUE(std::holds_alternative<DrawFill>(items[2].layout.draws[n - 2]));
}

TEST(Environments, GridRowsAndFences) {
    MathCase s(faces().sans(), "\\begin{pmatrix} a & b \\\\ c & d \\\\ \\end{pmatrix}x");
    auto items = s.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].cls, AtomClass::Inner);
    EXPECT_EQ(items[0].layout.draws.size(), 6u);  // two fences and four cells

    MathCase empty_cell(faces().sans(), "\\begin{matrix} a \\\\ & b \\end{matrix}");
    auto e = empty_cell.items();
    // The cell before & in the second row is empty and draws nothing, leaving a and b.
    EXPECT_EQ(e[0].layout.draws.size(), 2u);

    // A stray closing brace leaves the rest of the body below depth 0, where "&" splits nothing.
    MathCase stray(faces().sans(), "\\begin{matrix} a } & b \\end{matrix}");
    auto st = stray.items();
    EXPECT_EQ(st[0].layout.draws.size(), 4u);  // one cell: a, }, &, b

    MathCase cases(faces().sans(), "\\begin{cases} x & y \\end{cases}");
    auto c = cases.items();
    // cases has a left brace and no right fence, so its two cells plus the brace make three draws.
    EXPECT_EQ(c[0].layout.draws.size(), 3u);  // left brace only
}

TEST(Colors, HexArguments) {
    // A 3-digit form doubles each digit (f to ff) and gets full alpha.
    EXPECT_EQ(parse_hex_color(U"#f00"), (Color{255, 0, 0, 255}));
    // Surrounding spaces are ignored and "#" is optional. Eight digits are read as red, green,
    // blue, alpha: 80 ff 00 80 gives 128, 255, 0, 128.
    EXPECT_EQ(parse_hex_color(U" 80ff0080 "), (Color{128, 255, 0, 128}));
    EXPECT_FALSE(parse_hex_color(U"red"));
    EXPECT_FALSE(parse_hex_color(U"#ff00f"));
    // A colour name, five digits and a doubled "#" are all rejected.
    EXPECT_FALSE(parse_hex_color(U"##fff"));

    MathCase s(faces().sans(), "\\textcolor{#f00}{x\\textcolor{#00f}{y}}\\colorbox{#ff0}{z}");
    auto items = s.items();
    const auto& outer = items[0].layout.draws;
    EXPECT_EQ(std::get<DrawGlyphs>(outer[0]).color, (Color{255, 0, 0, 255}));
    // The inner \textcolor overrides the outer one for y only; x keeps red.
    EXPECT_EQ(std::get<DrawGlyphs>(outer[1]).color, (Color{0, 0, 255, 255}));
    const auto& box = items[1].layout;
    // \colorbox puts its background fill first. The glyph inside gets no colour of its own.
    EXPECT_EQ(std::get<DrawFill>(box.draws[0]).color, (Color{255, 255, 0, 255}));
    EXPECT_FALSE(std::get<DrawGlyphs>(box.draws[1]).color);
}

TEST(Colors, TextColorReachesTheDrawsOfBoxesPlacedWhole) {
    // Numerators longer than the lists that are moved draw by draw: each is placed whole.
    MathCase s(faces().sans(), "\\textcolor{#f00}{\\frac{a+b+c+d+e}{x}\\textcolor{#00f}{\\frac{a+b+c+d+e}{y}}}");
    auto items = s.items();
    ASSERT_EQ(items.size(), 1u);
    auto& draws = items[0].layout.draws;
    ASSERT_TRUE(std::holds_alternative<DrawBox>(draws[0]));
    const std::vector<Draw> flat = flatten(std::move(draws));
    // Each fraction has five letters and four plus signs (nine glyphs), its denominator and its
    // rule, so 11 draws each.
    ASSERT_EQ(flat.size(), 22u);  // nine glyphs, the denominator and the rule, twice
    const auto color_of = [](const Draw& d) {
        if (auto* g = std::get_if<DrawGlyphs>(&d)) return g->color;
        return std::get<DrawFill>(d).color;
    };
    const Color red{255, 0, 0, 255};
    const Color blue{0, 0, 255, 255};
    // The first fraction's 11 draws must be red and the second's blue, even though each numerator
    // was placed as a whole box.
    for (std::size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(color_of(flat[i]), i < 11 ? red : blue) << i;
}

// --- fractions and radicals ---

TEST(Fractions, WidthIsTheWiderPartPlusSideSpace) {
    MathCase s(faces().sans(), "\\frac{1}{22}\\binom{n}{k}");
    auto items = s.items();
    ASSERT_EQ(items.size(), 2u);
    const Layout& f = items[0].layout;
    const float two = run_of(f.draws[1]).glyphs[0].advance;
    // Worked example: the denominator "22" is the wider part, twice the advance of '2'. Side space
    // of 0.12 em (1.2 here) is added on each side.
    EXPECT_FLOAT_EQ(f.width, (two + two) + 2.0f * (0.12f * 10.0f));
    // The fraction rule is the last draw, as a filled rectangle.
    EXPECT_TRUE(std::holds_alternative<DrawFill>(f.draws.back()));
    EXPECT_EQ(items[1].cls, AtomClass::Inner);
}

TEST(Radicals, SignRuleAndIndex) {
    MathCase s(faces().sans(), "\\sqrt{x}\\sqrt[3]{x}\\sqrt[3{x}");
    auto items = s.items();
    ASSERT_EQ(items.size(), 5u);  // sqrt, sqrt with index, sqrt of "[", then 3 and {x}
    EXPECT_EQ(items[0].layout.draws.size(), 2u);  // sign and rule as one outline, radicand
    // The sign, the index 3 and the radicand make three draws. The index makes the item wider than
    // the plain root.
    EXPECT_EQ(items[1].layout.draws.size(), 3u);
    EXPECT_GT(items[1].layout.width, items[0].layout.width);
}

TEST(Constructions, MissingPartsStillDraw) {
    MathCase frac(faces().sans(), "\\frac{a}");
    MathCase s(faces().sans(), "\\binom{n}{k}\\left. x \\right|\\left( x");
    auto items = s.items();
    ASSERT_EQ(items.size(), 3u);
    // The \frac{a} item is moved to the front so that items[0] through items[3] follow the order
    // the checks below use.
    items.insert(items.begin(), std::move(frac.items().front()));
    // An empty denominator keeps the rule.
    EXPECT_TRUE(std::holds_alternative<DrawFill>(items[0].layout.draws.back()));
    EXPECT_EQ(items[0].layout.draws.size(), 2u);
    // The binomial has parentheses around its two parts and no rule.
    EXPECT_EQ(items[1].layout.draws.size(), 4u);
    for (std::size_t i = 1; i + 1 < items[1].layout.draws.size(); ++i) {
        EXPECT_TRUE(std::holds_alternative<DrawGlyphs>(items[1].layout.draws[i]));
    }
    // No left delimiter and no gap: the body starts at 0.
    EXPECT_EQ(std::get<DrawGlyphs>(items[2].layout.draws[0]).dx, 0.0f);
    EXPECT_EQ(items[2].layout.draws.size(), 2u);
    // No right delimiter: the body runs to the end.
    EXPECT_EQ(items[3].layout.draws.size(), 2u);

    MathCase root(faces().sans(), "\\sqrt");
    auto r = root.items();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0].layout.draws.size(), 1u);  // sign and rule as one outline; the empty radicand draws nothing
    const auto& outline = std::get<DrawFill>(r[0].layout.draws[0]).path.elements;
    ASSERT_GT(outline.size(), 5u);
    // The last five path elements form the rule's rectangle. Elements rule and rule+2 are its two
    // ends along x, and they match because the radicand is empty.
    const std::size_t rule = outline.size() - 5;  // the rule's rectangle comes last
    EXPECT_EQ(outline[rule].pts[0].x, outline[rule + 2].pts[0].x);  // zero length
}

TEST(Constructions, TextIsShapedLiterallyInTheBodyFace) {
    MathCase s(faces().sans(), "\\text{a b}\\text{\\alpha}\\bar{x}");
    auto items = s.items(10.0f);
    const auto& run = run_of(items[0].layout.draws[0]);
    EXPECT_EQ(run.text, "a b");
    // The space in "a b" is shaped as a glyph, so three glyphs come out.
    EXPECT_EQ(run.glyphs.size(), 3u);
    EXPECT_TRUE(run.font.same_font(faces().regular));
    // Inside \text a backslash sequence is kept as literal characters, not read as a command.
    EXPECT_EQ(run_of(items[1].layout.draws[0]).text, "\\alpha");
    EXPECT_EQ(std::get<DrawStroke>(items[2].layout.draws.back()).width, 0.7f);
}

// --- boxes ---

TEST(Boxes, PlacingMovesARunAndAPathsOffsetButNeverThePathsPoints) {
    const BezierPath square = rect_path(0.0f, 0.0f, 1.0f, 1.0f);
    std::vector<Draw> inner;
    inner.push_back(DrawFill{square, {}});
    inner.push_back(DrawStroke{square, 0.5f, {}});
    inner.push_back(DrawGlyphs{GlyphRun{}, 0.25f, 0.5f, {}});
    std::vector<Draw> middle;
    middle.push_back(DrawGlyphs{GlyphRun{}, 0.0f, 0.0f, {}});  // a list that already holds a draw
    // middle already holds a draw when inner is placed into it, so inner's draws are moved one by
    // one rather than handed over.
    place(middle, std::move(inner), 1.5f, -2.0f);
    std::vector<Draw> outer;
    outer.push_back(DrawGlyphs{GlyphRun{}, 0.0f, 0.0f, {}});
    place(outer, std::move(middle), 0.25f, 4.0f);
    ASSERT_EQ(outer.size(), 5u);
    const auto& fill = std::get<DrawFill>(outer[2]);
    const auto& stroke = std::get<DrawStroke>(outer[3]);
    EXPECT_EQ(fill.path, square);
    EXPECT_EQ(stroke.path, square);
    // Paths keep their points and only their offset moves: (1.5 + 0.25, −2 + 4) = (1.75, 2.0).
    EXPECT_EQ(fill.offset, (Point{1.75, 2.0}));
    EXPECT_EQ(stroke.offset, (Point{1.75, 2.0}));
    EXPECT_EQ(stroke.width, 0.5f);
    // Worked example: the run starts at (0.25, 0.5). The first placement gives (1.75, −1.5) and
    // the second gives (2.0, 2.5). The parentheses show the inner sum is formed first, which
    // matters for exact float equality.
    EXPECT_EQ(std::get<DrawGlyphs>(outer[4]).dx, 0.25f + (1.5f + 0.25f));
    EXPECT_EQ(std::get<DrawGlyphs>(outer[4]).dy, 4.0f + (-2.0f + 0.5f));
    // middle's own run, at the origin, is moved only by the outer placement.
    EXPECT_EQ(std::get<DrawGlyphs>(outer[1]).dx, 0.25f);
}

// A list of `n` glyph runs, the k-th at (k, -k).
std::vector<Draw> runs(int n) {
    // Run k sits at (k, −k), so each run can be matched to its position after any placement.
    std::vector<Draw> out;
    for (int k = 0; k < n; ++k) out.push_back(DrawGlyphs{GlyphRun{}, float(k), -float(k), {}});
    return out;
}

TEST(Boxes, ALargeBoxIsPlacedWholeWithoutRewritingTheDrawsInIt) {
    std::vector<Draw> middle = runs(1);
    // Forty draws is more than place moves one by one, so the list arrives as a DrawBox carrying
    // the offset instead.
    place(middle, runs(40), 1.5f, -2.0f);
    std::vector<Draw> outer = runs(1);
    place(outer, std::move(middle), 0.25f, 4.0f);
    // The outer list holds its own run and the middle box, which holds its run and the large box.
    ASSERT_EQ(outer.size(), 2u);
    const auto& middle_box = std::get<DrawBox>(outer[1]);
    EXPECT_EQ(std::make_pair(middle_box.dx, middle_box.dy), std::make_pair(0.25f, 4.0f));
    ASSERT_EQ(middle_box.draws.size(), 2u);
    const auto& large = std::get<DrawBox>(middle_box.draws[1]);
    EXPECT_EQ(std::make_pair(large.dx, large.dy), std::make_pair(1.5f, -2.0f));
    ASSERT_EQ(large.draws.size(), 40u);
    for (int k = 0; k < 40; ++k) {
        const auto& g = std::get<DrawGlyphs>(large.draws[k]);
        EXPECT_EQ(std::make_pair(g.dx, g.dy), std::make_pair(float(k), -float(k))) << k;
    }
    // Flattened, every run lies where the two placements put it, in drawing order.
    const std::vector<Draw> flat = flatten(std::move(outer));
    // One outer run, one middle run and the forty inner runs give 42 draws. Each inner run ends at
    // 0.25 + (1.5 + k) across and 4 + (−2 − k) down.
    ASSERT_EQ(flat.size(), 42u);
    EXPECT_EQ(std::get<DrawGlyphs>(flat[1]).dx, 0.25f);
    for (int k = 0; k < 40; ++k) {
        const auto& g = std::get<DrawGlyphs>(flat[2 + k]);
        EXPECT_EQ(g.dx, 0.25f + (1.5f + float(k))) << k;
        EXPECT_EQ(g.dy, 4.0f + (-2.0f + -float(k))) << k;
    }
}

// The placement every draw once took: each placement moves each draw at once (a list placed at the origin
// of an empty one is handed over as it is).
void place_draw_by_draw(std::vector<Draw>& dst, std::vector<Draw>&& src, float dx, float dy) {
    // Placing at the origin into an empty list hands the list over untouched. A −0.0 coordinate
    // therefore keeps its sign instead of becoming +0.0 through an addition.
    if (dx == 0.0f && dy == 0.0f && dst.empty()) {
        dst = std::move(src);
        return;
    }
    // src may hold only runs, fills and strokes; a DrawBox would make std::get<DrawStroke> throw.
    // Reference lists are built solely by this function, so they never hold one.
    for (auto& d : src) {
        if (auto* g = std::get_if<DrawGlyphs>(&d)) {
            g->dx = dx + g->dx;
            g->dy = dy + g->dy;
        } else if (auto* f = std::get_if<DrawFill>(&d)) {
            // The float offset is widened to double before adding, and the placement offset comes
            // first in the sum.
            f->offset = {double{dx} + f->offset.x, double{dy} + f->offset.y};
        } else {
            auto& st = std::get<DrawStroke>(d);
            st.offset = {double{dx} + st.offset.x, double{dy} + st.offset.y};
        }
        dst.push_back(std::move(d));
    }
}

// Random boxes of runs, fills, strokes and boxes, built twice: once with `place`, once draw by draw.
struct Nest {
    std::mt19937 random;
    std::vector<Draw> placed;
    std::vector<Draw> reference;

    // Picks one value from the table at random. It covers both signed zeros, values whose sums
    // round differently when regrouped, and offsets far apart in magnitude.
    float any_offset() {
        // Zeros of both signs, and values whose sums round differently when grouped differently.
        static constexpr float kValues[] = {0.0f, -0.0f, 0.1f, -0.3f, 1.0f / 3.0f, 7e-8f, 12.75f, -1e5f, 4096.0f};
        return kValues[random() % std::size(kValues)];
    }
    Draw any_draw() {
        const BezierPath square = rect_path(0.0f, 0.0f, 1.0f, 1.0f);
        switch (random() % 3) {
            case 0: return DrawGlyphs{GlyphRun{}, any_offset(), any_offset(), {}};
            case 1: return DrawFill{square, {}};
            default: return DrawStroke{square, 0.5f, {}};
        }
    }
    // Builds a box `depth` levels deep into both lists.
    void build(std::vector<Draw>& placed_list, std::vector<Draw>& reference_list, int depth) {
        // Lists of 0 to 19 draws fall on both sides of the size at which place switches to boxing.
        const int count = int(random() % 20);  // lists shorter and longer than those moved draw by draw
        for (int i = 0; i < count; ++i) {
            // A nested box is made about one time in four while depth remains. Each offset is
            // forced to zero one time in three, so the origin shortcut is reached.
            if (depth > 0 && random() % 4 == 0) {
                std::vector<Draw> inner_placed, inner_reference;
                build(inner_placed, inner_reference, depth - 1);
                const float dx = random() % 3 == 0 ? 0.0f : any_offset();
                const float dy = random() % 3 == 0 ? 0.0f : any_offset();
                place(placed_list, std::move(inner_placed), dx, dy);
                place_draw_by_draw(reference_list, std::move(inner_reference), dx, dy);
            } else {
                Draw d = any_draw();
                // Both lists receive the same draw: a copy goes to placed and the original to
                // reference. They stay identical until the two placement routines differ.
                placed_list.push_back(d);
                reference_list.push_back(std::move(d));
            }
        }
    }
};

// A run's position or a path's offset, as the bits of its two coordinates.
std::pair<std::uint64_t, std::uint64_t> position_bits(const Draw& d) {
    // Run positions are floats and path offsets are doubles, so each is cast to unsigned bits of
    // its own width. This tells −0.0 from +0.0 and catches any rounding difference.
    if (auto* g = std::get_if<DrawGlyphs>(&d)) {
        return {std::bit_cast<std::uint32_t>(g->dx), std::bit_cast<std::uint32_t>(g->dy)};
    }
    const Point p = std::holds_alternative<DrawFill>(d) ? std::get<DrawFill>(d).offset : std::get<DrawStroke>(d).offset;
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y)};
}

TEST(Boxes, FlatteningMovesEveryDrawExactlyAsPlacingItDrawByDrawWould) {
    // One hundred seeds, each building a tree up to six levels deep. The fixed seeds make every
    // failure repeatable.
    for (std::uint32_t seed = 1; seed <= 100; ++seed) {
        Nest nest{std::mt19937(seed), {}, {}};
        nest.build(nest.placed, nest.reference, 6);
        const std::vector<Draw> flat = flatten(std::move(nest.placed));
        ASSERT_EQ(flat.size(), nest.reference.size()) << seed;
        for (std::size_t i = 0; i < flat.size(); ++i) {
            ASSERT_EQ(flat[i].index(), nest.reference[i].index()) << seed << " " << i;
            // Equal draw kinds in equal order and bit-identical positions show that flattening
            // sums offsets in the same order as placing draw by draw.
            EXPECT_EQ(position_bits(flat[i]), position_bits(nest.reference[i])) << seed << " " << i;
        }
    }
}

// --- driver ---

TEST(Driver, SegmentsSplitAtUnescapedDollars) {
    const auto segs = split_segments("a$b\\$c$\\\\$d");
    // The second of two backslashes still escapes the dollar after it.
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_FALSE(segs[0].is_math);
    EXPECT_EQ(segs[0].text, "a");
    EXPECT_TRUE(segs[1].is_math);
    EXPECT_EQ(segs[1].text, "b$c");
    EXPECT_FALSE(segs[2].is_math);
    EXPECT_EQ(segs[2].text, "\\$d");
    // An unclosed dollar still opens a math segment that runs to the end.
    const auto odd = split_segments("a$b");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_TRUE(odd[1].is_math);
    // Empty input gives one empty segment, not none. In text an escaped dollar loses its
    // backslash.
    EXPECT_EQ(split_segments("").size(), 1u);
    EXPECT_EQ(split_segments("\\$5").front().text, "$5");
}

TEST(Driver, PiecesJoinWithoutSpace) {
    const FontSet fonts = faces().sans();
    const float a = build_layout(fonts, "ab", 10.0f).width;
    const float m = build_layout(fonts, "$x^2$", 10.0f).width;
    const float c = build_layout(fonts, "cd", 10.0f).width;
    // The widths of the text, math and text pieces add with no space inserted at the joins.
    EXPECT_FLOAT_EQ(build_layout(fonts, "ab$x^2$cd", 10.0f).width, a + m + c);
    const Layout empty = build_layout(fonts, "$$", 10.0f);
    // An empty math segment draws nothing and has zero width.
    EXPECT_TRUE(empty.draws.empty());
    EXPECT_EQ(empty.width, 0.0f);
    // Unknown commands are collected only inside math. "\foo" and "\bar" in plain text are never
    // reported, and the repeated foo is listed twice.
    EXPECT_EQ(unknown_commands(fonts, "\\foo", 10.0f).size(), 0u);
    EXPECT_EQ(unknown_commands(fonts, "$\\foo$ \\bar $\\foo$", 10.0f), (std::vector<std::string>{"foo", "foo"}));
}

}  // namespace

// Draw geometry of the math constructions (fraction rules, radical parts, accents, grid cells, colour boxes,
// upright text) on the embedded faces. The Fira Math constants below are the MathConstants values that
// fontTools reads from FiraMath-Regular.otf (1000 units per em).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/embedded_fonts.h"
#include "fonts/font_db.h"
#include "math/box.h"
#include "math/color_arg.h"
#include "math/engine.h"
#include "math/math_font.h"

namespace {

using quenlark_core::FontData;
using namespace quenlark_math;
using namespace quenlark_math::layout;
namespace emb = quenlark::fonts::embedded;

// Fira Math's values are in font units and fira() turns them into points; the three percent values
// are divided by 100 where used, so at 10 points the script size is 7.2 and the script-script size
// 5.8.
constexpr float kAxis = 280.0f;
constexpr float kFractionRule = 76.0f;
constexpr float kNumeratorShift = 450.0f;
constexpr float kDenominatorShift = 480.0f;
constexpr float kRadicalGap = 96.0f;
constexpr float kRadicalRule = 76.0f;
constexpr float kKernBeforeDegree = 276.0f;
constexpr float kKernAfterDegree = -400.0f;
constexpr float kDegreeRaise = 64.0f;  // percent
constexpr float kScript = 72.0f;       // percent
constexpr float kScriptScript = 58.0f;  // percent

// Scales font units at 1000 per em to points: fira(280, 10) is 2.8.
float fira(float units, float size) { return units * size / 1000.0f; }

// The four Liberation Sans body faces (indexed by 2 * bold + italic), the symbol face and both math fonts.
struct Body {
    // Slots 0 to 3 are the body faces in the order face() indexes them, then the symbol face, Fira
    // Math and STIX Two Math at 4, 5 and 6.
    std::array<FontData, 7> files;
    Body() {
        const emb::FontFile sources[] = {emb::liberation_sans_regular(), emb::liberation_sans_italic(),
                                         emb::liberation_sans_bold(),    emb::liberation_sans_bold_italic(),
                                         emb::math_symbols(),            emb::fira_math(),
                                         emb::stix_two_math()};
        // Each source fills the slot at its own position, so the order of sources fixes which
        // index face(), symbols(), fira() and stix() return.
        for (std::size_t i = 0; i < files.size(); ++i) files[i] = FontData{quenlark::fonts::copy_bytes(sources[i]), 0};
    }
    // Bold counts two and italic one: face(true, false) is slot 2 and face(true, true) slot 3.
    const FontData& face(bool bold, bool italic) const { return files[2 * (bold ? 1 : 0) + (italic ? 1 : 0)]; }
    const FontData& symbols() const { return files[4]; }
    const FontData& fira() const { return files[5]; }
    const FontData& stix() const { return files[6]; }
};

// The fonts are built once, on first use, and live until the program ends, so the pointers that
// every FontSet holds into them stay valid across all tests.
const Body& body() {
    static const Body b;
    return b;
}

// Fira is the math font and STIX the fallback; tests that need another setup change these members
// after the call.
FontSet sans_set() {
    FontSet s;
    for (std::size_t i = 0; i < 4; ++i) s.faces[i] = &body().files[i];
    s.symbol = &body().symbols();
    s.stix_fallback = &body().stix();
    s.math = &body().fira();
    return s;
}

// Members are constructed in declaration order, so fonts, math and fallback all exist before
// engine receives references to them; moving engine above any of them would hand it unconstructed
// objects.
struct Segment {
    FontSet fonts;
    MathFont math;
    MathFont fallback{body().stix()};
    Engine engine;
    explicit Segment(std::string_view text, FontSet f = sans_set())
        : fonts(f), math(*f.math), engine(math, &fallback, fonts, text) {}
    // Parses the whole text, from offset 0 to the engine's length, in the default style at the
    // given level and size.
    std::vector<Item> items(float size, std::uint32_t level = 0) {
        return engine.parse_items(0, engine.length(), FontStyle::Default, level, false, size);
    }
};

// A fill or a stroke yields its path; any other draw makes std::get throw std::bad_variant_access.
const quenlark_core::PathElements& path_of(const Draw& d) {
    if (const auto* f = std::get_if<DrawFill>(&d)) return f->path.elements;
    return std::get<DrawStroke>(d).path.elements;
}
// Only a glyph draw has a run; any other draw throws.
float run_size(const Draw& d) { return std::get<DrawGlyphs>(d).run.size; }

// Highest and lowest y of a path (y down), control points included.
struct VerticalSpan {
    double top, bottom;
};
VerticalSpan span_of(const Draw& d) {
    VerticalSpan v{INFINITY, -INFINITY};
    for (const auto& e : path_of(d)) {
        // Points per element: none for a close, two for a quadratic, three for a cubic, one for a
        // move or line, so control points count toward the span.
        const int n = e.verb == quenlark_core::PathVerb::ClosePath  ? 0
                      : e.verb == quenlark_core::PathVerb::QuadTo  ? 2
                      : e.verb == quenlark_core::PathVerb::CurveTo ? 3
                                                                   : 1;
        for (int i = 0; i < n; ++i) {
            v.top = std::fmin(v.top, e.pts[i].y);
            v.bottom = std::fmax(v.bottom, e.pts[i].y);
        }
    }
    // An empty path leaves top at infinity and bottom at minus infinity.
    return v;
}

// A radical's sign and rule are one outline, its first draw: the sign's contours, then the rule's rectangle
// (move, three lines, close).
struct SignAndRule {
    quenlark_core::PathElements sign;
    quenlark_core::PathElements rule;
};
SignAndRule sign_and_rule(const Layout& radical) {
    const auto& all = path_of(radical.draws[0]);
    SignAndRule out;
    // The last five elements are the rule, everything before is the sign: of 12 elements, 0 to 6
    // go to the sign and 7 to 11 to the rule. With fewer than five, all of them count as rule and
    // the sign is empty.
    const std::size_t rule = all.size() < 5 ? 0 : all.size() - 5;
    for (std::size_t i = 0; i < all.size(); ++i) (i < rule ? out.sign : out.rule).push_back(all[i]);
    return out;
}
// Wraps the elements in a fill so the draw overload measures them.
VerticalSpan span_of(const quenlark_core::PathElements& path) { return span_of(Draw{DrawFill{{path}, {}}}); }

// The radical's gap: the font's gap, plus half of what the drawn sign is taller than the radicand, gap and
// rule need.
float widened_gap(const Layout& radical, const Layout& radicand, float gap, float rule) {
    // Example: a sign 12 tall over a radicand of ascent 5 and depth 1, with gap 1 and rule 0.76,
    // needs 7.76; the excess of 4.24 gives a gap of 1 + 2.12 = 3.12. A sign no taller than needed
    // leaves the font's gap unchanged.
    const VerticalSpan sign = span_of(sign_and_rule(radical).sign);
    const float needed = radicand.ascent + radicand.depth + gap + rule;
    const float excess = static_cast<float>(sign.bottom - sign.top) - needed;
    return excess > 0.0f ? gap + excess / 2.0f : gap;
}

TEST(FractionGeometry, RuleIsCentredOnTheAxisAndOverhangsThreeQuartersOfTheSideSpace) {
    Segment s("\\frac{a}{bb}");
    const Layout f = s.items(10.0f)[0].layout;
    // Numerator, denominator and two rule elements would be four; the rule is the last draw.
    ASSERT_EQ(f.draws.size(), 4u);
    const float a = fira(kAxis, 10.0f);
    const float t = fira(kFractionRule, 10.0f);
    // The side space is 0.12 of the size, 1.2 at 10 points; starting the rule at a quarter of it
    // leaves three quarters overhanging the parts.
    const float p = 0.12f * 10.0f;
    const auto& rule = path_of(f.draws.back());
    ASSERT_EQ(rule.size(), 5u);
    // With y down, the rule runs from −3.18 to −2.42 at 10 points: the 0.76 thickness centred 2.8
    // above the baseline. Element 0 is its first corner and element 2 the opposite one.
    EXPECT_FLOAT_EQ(rule[0].pts[0].x, p / 4.0f);
    EXPECT_FLOAT_EQ(rule[0].pts[0].y, -a - t / 2.0f);
    EXPECT_FLOAT_EQ(rule[2].pts[0].x, f.width - p / 4.0f);
    EXPECT_FLOAT_EQ(rule[2].pts[0].y, t / 2.0f - a);
    // The wider denominator starts at the side space; both parts at the script size.
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(f.draws[1]).dx, p);
    EXPECT_FLOAT_EQ(run_size(f.draws[0]), 10.0f * (kScript / 100.0f));
}

TEST(FractionGeometry, PartSizesFollowTheLevelWithAFloorOfFourPoints) {
    struct Case {
        float size;
        std::uint32_t level;
        float expected;
    } cases[] = {
        {10.0f, 0, 10.0f * (kScript / 100.0f)},
        {10.0f, 1, 10.0f * ((kScriptScript / 100.0f) / (kScript / 100.0f))},
        {10.0f, 2, 10.0f},
        {5.0f, 0, 4.0f},
        {4.5f, 2, 4.5f},
    };
    // Level 0 gives the script size, 7.2; level 1 scales by 58/72, about 8.06; level 2 leaves the
    // size; 5 points at level 0 would be 3.6 and is raised to 4; 4.5 points at level 2 stays above
    // the floor.
    for (const auto& c : cases) {
        Segment s("\\frac{1}{2}");
        const Layout f = s.items(c.size, c.level)[0].layout;
        EXPECT_FLOAT_EQ(run_size(f.draws[0]), c.expected) << c.size << " level " << c.level;
        EXPECT_FLOAT_EQ(run_size(f.draws[1]), c.expected) << c.size << " level " << c.level;
    }
}

TEST(FractionGeometry, BinomialPartsKeepTheWiderGapAndNoRule) {
    Segment s("\\binom{y}{k}");
    const Layout b = s.items(10.0f)[0].layout;
    ASSERT_EQ(b.draws.size(), 4u);  // parenthesis, y, k, parenthesis
    const float child = 10.0f * (kScript / 100.0f);
    // Each part is measured alone at the child size, so its ascent and depth are those the
    // binomial placed it with.
    const Layout y = s.engine.styled_glyph_box(U'y', FontStyle::Default, child);
    const Layout k = s.engine.styled_glyph_box(U'k', FontStyle::Default, child);
    const float a = fira(kAxis, 10.0f);
    const float gap = 0.05f * 10.0f;
    // The numerator rises by the font's shift or, if larger, by the 0.5 gap plus the axis plus y's
    // depth; the denominator drops likewise by the ascent of k above the axis.
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(b.draws[1]).dy, -std::fmax(fira(kNumeratorShift, 10.0f), gap + a + y.depth));
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(b.draws[2]).dy, std::fmax(fira(kDenominatorShift, 10.0f), gap + k.ascent - a));
}

TEST(RadicalGeometry, RuleSitsAboveTheGapAndTheIndexIsRaisedByThePercentOfTheRuleTop) {
    Segment s("\\sqrt[3]{x}");
    const Layout r = s.items(10.0f)[0].layout;
    ASSERT_EQ(r.draws.size(), 3u);  // sign and rule as one outline, radicand, index
    const float index_size = 10.0f * (kScriptScript / 100.0f);
    const Layout x = s.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    const Layout three = s.engine.styled_glyph_box(U'3', FontStyle::Default, index_size);
    EXPECT_FLOAT_EQ(run_size(r.draws[2]), index_size);

    // The expected gap comes from the drawn sign, so the check holds whichever size variant the
    // engine picks.
    const float gap = widened_gap(r, x, fira(kRadicalGap, 10.0f), fira(kRadicalRule, 10.0f));
    EXPECT_GT(gap, fira(kRadicalGap, 10.0f));  // the smallest sign is taller than an x needs
    // The rule's lower edge lies one gap above the radicand's ascent and its upper edge one rule
    // thickness higher; y down makes both negative.
    const float bottom = x.ascent + gap;
    const float top = bottom + fira(kRadicalRule, 10.0f);
    const auto [sign_path, rule] = sign_and_rule(r);
    EXPECT_FLOAT_EQ(rule[0].pts[0].y, -top);
    EXPECT_FLOAT_EQ(rule[2].pts[0].y, -bottom);
    // The sign hangs from the top of the rule; what it has to spare is split above and below the radicand.
    const VerticalSpan sign = span_of(sign_path);
    EXPECT_NEAR(sign.top, -top, 1e-5);
    // Below the radicand the sign reaches as far past x's depth as the gap was widened, the other
    // half of the excess.
    EXPECT_NEAR(sign.bottom - x.depth, (gap - fira(kRadicalGap, 10.0f)), 1e-5);
    EXPECT_NEAR(r.depth, sign.bottom, 1e-5);
    EXPECT_FLOAT_EQ(rule[2].pts[0].x - rule[0].pts[0].x, x.width);

    // At 10 points the kerns sum to 2.76 − 4.0 = −1.24, so x0 − w is negative for any index width
    // w and the expected dx is 0.
    const float x0 = std::fmax(0.0f, three.width + fira(kKernBeforeDegree, 10.0f) + fira(kKernAfterDegree, 10.0f));
    const auto& index = std::get<DrawGlyphs>(r.draws[2]);
    EXPECT_FLOAT_EQ(index.dx, std::fmax(0.0f, x0 - three.width));
    // The index's bottom rises by 64 percent of the rule top's height.
    EXPECT_FLOAT_EQ(index.dy, -(three.depth + (kDegreeRaise / 100.0f) * top));
    // The radicand follows the sign, which starts at x0.
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(r.draws[1]).dx, rule[0].pts[0].x);
    EXPECT_GT(rule[0].pts[0].x, x0);
}

TEST(RadicalGeometry, TheIndexTakesTheScriptScriptSizeOfTheTextAtEveryLevel) {
    const struct {
        std::string_view text;
        float size;
        float index;
    } cases[] = {
        {"\\sqrt[3]{x}", 10.0f, 10.0f * (kScriptScript / 100.0f)},
        {"x^{\\sqrt[3]{y}}", 10.0f, (10.0f * (kScript / 100.0f)) * ((kScriptScript / 100.0f) / (kScript / 100.0f))},
        {"x^{y^{\\sqrt[3]{z}}}", 10.0f,
         (10.0f * (kScript / 100.0f)) * ((kScriptScript / 100.0f) / (kScript / 100.0f))},
        {"\\sqrt[3]{x}", 5.0f, 4.0f},  // 2.9 points is raised to the floor
    };
    for (const auto& c : cases) {
        Segment s(c.text);
        const auto items = s.items(c.size);
        ASSERT_EQ(items.size(), 1u) << c.text;
        // The index is the radical's last draw.
        EXPECT_FLOAT_EQ(run_size(items[0].layout.draws.back()), c.index) << c.text;
    }
    EXPECT_NEAR(10.0f * (kScriptScript / 100.0f), 5.8f, 1e-6f);
}

// Reads a big-endian 32-bit value, as OpenType stores its integers.
std::uint32_t read_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

// Fira Math whose MATH table directory entry ends `constants_bytes` into the constants subtable, so the
// constants from that offset on (and the later subtables) lie beyond the table's data.
FontData fira_with_short_constants(std::size_t constants_bytes) {
    const auto file = emb::fira_math();
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    // The table count is the big-endian 16-bit value at bytes 4 and 5; table records follow from
    // byte 12, 16 bytes each, holding tag, checksum, offset and length.
    const std::size_t tables = (std::size_t{bytes[4]} << 8) | bytes[5];
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char*>(&bytes[record]), 4) != "MATH") continue;
        const std::size_t table = read_u32(bytes, record + 8);
        // The constants subtable's offset sits at bytes 4 and 5 of the MATH table, after its
        // 4-byte version.
        const std::size_t constants = (std::size_t{bytes[table + 4]} << 8) | bytes[table + 5];
        const auto length = static_cast<std::uint32_t>(constants + constants_bytes);
        // The new length is written big-endian into the record's length field at byte 12; only the
        // MATH record is changed.
        for (int k = 0; k < 4; ++k) bytes[record + 12 + k] = static_cast<std::uint8_t>(length >> (24 - 8 * k));
    }
    return FontData{quenlark::fonts::copy_bytes(bytes), 0};
}

TEST(RadicalGeometry, ConstantsBeyondAShortTableAreZeroNotTheFallbacks) {
    // 160 bytes hold every fraction constant and end before the radical ones.
    const FontData cut = fira_with_short_constants(160);
    FontSet fonts = sans_set();
    fonts.math = &cut;
    Segment s("\\sqrt[3]{x}\\frac{a}{b}", fonts);
    // The constants subtable is still found even though the table ends inside it.
    ASSERT_TRUE(s.math.constants());
    const auto items = s.items(10.0f);
    const Engine& engine = s.engine;
    ASSERT_EQ(items.size(), 2u);
    const Layout& r = items[0].layout;
    const Layout x = engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    const float index_size = 10.0f * (kScriptScript / 100.0f);
    const Layout three = engine.styled_glyph_box(U'3', FontStyle::Default, index_size);
    // No gap, thickness or extra ascender: the rule is a line above the radicand by half of what the
    // sign has to spare.
    const float gap = widened_gap(r, x, 0.0f, 0.0f);
    const auto rule = sign_and_rule(r).rule;
    EXPECT_FLOAT_EQ(rule[0].pts[0].y, -(x.ascent + gap));
    EXPECT_FLOAT_EQ(rule[2].pts[0].y, -(x.ascent + gap));
    EXPECT_FLOAT_EQ(r.ascent, x.ascent + gap);
    // No kerns and no raise: the sign starts after the index, whose bottom sits on the baseline.
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(r.draws[2]).dy, -three.depth);
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(r.draws[2]).dx, 0.0f);
    EXPECT_GT(rule[0].pts[0].x, three.width);
    // The fraction constants inside the data are still read.
    const auto& bar = path_of(items[1].layout.draws.back());
    EXPECT_FLOAT_EQ(bar[0].pts[0].y, -fira(kAxis, 10.0f) - fira(kFractionRule, 10.0f) / 2.0f);
}

TEST(RadicalGeometry, AMathFontWithoutConstantsUsesTheDefaultFractions) {
    FontSet fonts = sans_set();
    fonts.math = &body().face(false, false);  // a face without a MATH table
    Segment s("\\sqrt[3]{x}\\frac{a}{b}", fonts);
    // A body face has no MATH table, so the engine uses its defaults.
    ASSERT_FALSE(s.math.constants());
    const auto items = s.items(10.0f);
    ASSERT_EQ(items.size(), 2u);
    const Layout& r = items[0].layout;
    const Layout x = s.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    // The defaults are: index at half the size, gap 0.05 and rule 0.04 of the size.
    const float index_size = 10.0f * 0.5f;
    const Layout three = s.engine.styled_glyph_box(U'3', FontStyle::Default, index_size);
    EXPECT_FLOAT_EQ(run_size(r.draws[2]), index_size);
    const float rule_top = x.ascent + widened_gap(r, x, 0.05f * 10.0f, 0.04f * 10.0f) + 0.04f * 10.0f;
    const auto [sign, rule] = sign_and_rule(r);
    EXPECT_FLOAT_EQ(rule[0].pts[0].y, -rule_top);
    // Above the rule there is as much again as the rule's thickness.
    EXPECT_FLOAT_EQ(r.ascent, rule_top + 0.04f * 10.0f);
    const auto& index = std::get<DrawGlyphs>(r.draws[2]);
    EXPECT_FLOAT_EQ(index.dx, 0.0f);
    // Without kerns the index starts at the left edge, raised by 60 percent of the rule top's
    // height.
    EXPECT_FLOAT_EQ(index.dy, -(three.depth + 0.6f * rule_top));
    EXPECT_FALSE(sign.empty());  // the sign is drawn

    const Layout& f = items[1].layout;
    // Fraction parts take 0.7 of the size.
    EXPECT_FLOAT_EQ(run_size(f.draws[0]), 10.0f * 0.7f);
    const auto& bar = path_of(f.draws.back());
    // The rule spans 0.2 either side of a 2.5 axis, 0.4 thick at 10 points.
    EXPECT_FLOAT_EQ(bar[0].pts[0].y, -2.5f - 0.2f);
    EXPECT_FLOAT_EQ(bar[2].pts[0].y, 0.2f - 2.5f);
    const Layout a = s.engine.styled_glyph_box(U'a', FontStyle::Default, 10.0f * 0.7f);
    // The numerator rises at least 4 points, and at least by 0.4 plus half the rule plus the axis
    // plus a's depth.
    EXPECT_FLOAT_EQ(std::get<DrawGlyphs>(f.draws[0]).dy, -std::fmax(4.0f, 0.4f + 0.2f + 2.5f + a.depth));
}

TEST(DelimiterGlyphRecords, AGrownDelimiterHidesTheBodysGlyphOnItsSide) {
    FontSet fonts = sans_set();
    fonts.math = &body().stix();
    fonts.stix_fallback = nullptr;
    // STIX serves as the math font itself, with no separate fallback.
    fonts.stix = true;
    // Letters come from the math font here, so a bare letter carries its glyph record.
    Segment s("\\left. x \\right. \\left( x \\right. \\left. x \\right)", fonts);
    const auto items = s.items(10.0f);
    ASSERT_EQ(items.size(), 3u);
    const Layout x = s.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    ASSERT_TRUE(x.first);
    // Null delimiters on both sides keep x's first and last records.
    EXPECT_EQ(items[0].layout.first, x.first);
    EXPECT_EQ(items[0].layout.last, x.last);
    // A drawn left delimiter hides the first record, a drawn right one the last, and a right
    // delimiter also leaves no italic correction.
    EXPECT_FALSE(items[1].layout.first);
    EXPECT_EQ(items[1].layout.last, x.last);
    EXPECT_EQ(items[2].layout.first, x.first);
    EXPECT_FALSE(items[2].layout.last);
    EXPECT_EQ(items[2].layout.italic, 0.0f);
}

TEST(DelimiterGlyphRecords, NamedAndLiteralDelimitersAreDrawnAsTheirCharacters) {
    struct Case {
        std::string_view text;
        std::string_view left, right;  // UTF-8 of the drawn delimiters, empty for none
    } cases[] = {
        {"\\left\\langle x \\right\\rangle", "\u27E8", "\u27E9"},
        {"\\left< x \\right>", "<", ">"},
        {"\\left\\lfloor x \\right\\rceil", "\u230A", "\u2309"},
        {"\\left\\foo x \\right\\Vert", "", "\u2016"},
        {"\\left\\lbrace x \\right.", "{", ""},
        {"\\left  [ x \\right \\backslash", "[", "\\"},
    };
    for (const auto& c : cases) {
        Segment s(c.text);
        const auto items = s.items(10.0f);
        ASSERT_EQ(items.size(), 1u) << c.text;
        // Every \left … \right pair comes out as an Inner atom.
        EXPECT_EQ(items[0].cls, AtomClass::Inner);
        const auto& draws = items[0].layout.draws;
        // Each bool adds 1 when that side is drawn; the unknown \foo draws nothing, like a null
        // delimiter.
        ASSERT_EQ(draws.size(), 1u + !c.left.empty() + !c.right.empty()) << c.text;
        if (!c.left.empty()) EXPECT_EQ(std::get<DrawGlyphs>(draws.front()).run.text, c.left) << c.text;
        if (!c.right.empty()) EXPECT_EQ(std::get<DrawGlyphs>(draws.back()).run.text, c.right) << c.text;
        // Each drawn delimiter is centred on the math axis, whichever math face it comes from.
        std::vector<const DrawGlyphs*> fences;
        if (!c.left.empty()) fences.push_back(&std::get<DrawGlyphs>(draws.front()));
        if (!c.right.empty()) fences.push_back(&std::get<DrawGlyphs>(draws.back()));
        for (const DrawGlyphs* g : fences) {
            const bool primary = g->run.font.same_font(body().fira());
            ASSERT_TRUE(primary || g->run.font.same_font(body().stix())) << c.text;
            // Bounds come from the face that drew the glyph, scaled by that face's own units per
            // em.
            const MathFont& face = primary ? s.math : s.fallback;
            const auto b = face.bounds(g->run.glyphs[0].glyph_id);
            ASSERT_TRUE(b);
            const float scale = 10.0f / face.units_per_em();
            // The midpoint of the glyph's scaled y bounds, taken from dy, must lie the axis height
            // above the baseline.
            EXPECT_NEAR(g->dy - (b->y_max * scale + b->y_min * scale) / 2.0f, -fira(kAxis, 10.0f), 1e-5) << c.text;
        }
    }
}

TEST(ColourArgument, HexFormsWhiteSpaceAndRejections) {
    struct Case {
        std::u32string_view text;
        std::optional<Color> expected;
    } cases[] = {
        {U"fff", Color{255, 255, 255, 255}},
        {U"#ABCD", Color{0xAA, 0xBB, 0xCC, 0xDD}},
        {U"#12345678", Color{0x12, 0x34, 0x56, 0x78}},
        {U"\u3000\t#0a0B0c\u00A0", Color{0x0A, 0x0B, 0x0C, 255}},
        {U"# fff", std::nullopt},
        {U"#", std::nullopt},
        {U"", std::nullopt},
        {U"#fffff", std::nullopt},
        {U"#fffffffff", std::nullopt},
        {U"#ffg", std::nullopt},
        {U"#\uFF10\uFF10\uFF10", std::nullopt},  // full-width digits are not ASCII hex
    };
    // Three, four, six and eight digits are accepted, with or without a leading #; short forms
    // double each digit, alpha is 255 when absent, and surrounding Unicode spaces are trimmed.
    // Five or nine digits, a space after #, a lone #, empty text and non-ASCII digits give no
    // colour.
    for (const auto& c : cases) EXPECT_EQ(parse_hex_color(c.text), c.expected);
}

TEST(AccentGeometry, HatVecAndDotsFollowTheArgumentBox) {
    const float size = 20.0f;
    Segment s("\\hat{x}\\vec{x}\\ddot{x}");
    const auto items = s.items(size);
    const Layout x = s.engine.styled_glyph_box(U'x', FontStyle::Default, size);
    // At 20 points the accent's bottom lies 1 above x's ascent and its top 3.2 higher; its width
    // is 0.9 of x's, clamped between 6 and 13.2.
    const float bottom = -(x.ascent + 0.05f * size);
    const float top = bottom - 0.16f * size;
    const float mid = (top + bottom) / 2.0f;
    const float aw = std::fmin(std::fmax(0.9f * x.width, 0.3f * size), 0.66f * size);
    const float cx = x.width / 2.0f;

    const auto& hat = path_of(items[0].layout.draws.back());
    // The hat is a move and two lines: left foot, apex over the centre, right foot.
    ASSERT_EQ(hat.size(), 3u);
    EXPECT_FLOAT_EQ(hat[0].pts[0].x, cx - aw / 2.0f);
    EXPECT_FLOAT_EQ(hat[0].pts[0].y, bottom);
    EXPECT_FLOAT_EQ(hat[1].pts[0].x, cx);
    EXPECT_FLOAT_EQ(hat[1].pts[0].y, top);
    EXPECT_FLOAT_EQ(hat[2].pts[0].x, cx + aw / 2.0f);
    // The ascent grows by the 0.05 gap plus the 0.16 accent height.
    EXPECT_FLOAT_EQ(items[0].layout.ascent, x.ascent + 0.21f * size);

    const auto& vec = items[1].layout.draws;
    // The letter, the shaft stroke and the head.
    ASSERT_EQ(vec.size(), 3u);
    const auto& head = path_of(vec[2]);
    // The head reaches back 0.34 of the accent width, at most 4.4 at 20 points; its tips lie 0.55
    // of the accent height either side of the middle.
    const float hd = std::fmin(0.34f * aw, 0.22f * size);
    EXPECT_FLOAT_EQ(head[0].pts[0].x, cx + aw / 2.0f - hd);
    EXPECT_FLOAT_EQ(head[0].pts[0].y, mid - 0.55f * 0.16f * size);
    EXPECT_FLOAT_EQ(head[1].pts[0].y, mid);
    EXPECT_FLOAT_EQ(std::get<DrawStroke>(vec[1]).width, 0.055f * size);

    const auto& dots = items[2].layout.draws;
    ASSERT_EQ(dots.size(), 3u);
    // A dot's half size is 1.1 times the 1.1-point stroke width, 1.21 at 20 points; the left dot
    // is centred 0.26 of the accent width left of centre.
    const float half = 1.1f * (0.055f * size);
    const auto& left = path_of(dots[1]);
    EXPECT_FLOAT_EQ(left[0].pts[0].x, cx - 0.26f * aw - half);
    EXPECT_FLOAT_EQ(left[2].pts[0].y, mid + half);
}

TEST(EnvironmentGeometry, CasesAlignCellsLeftAndMatricesCentreThem) {
    Segment pair("xx");
    // The width of "xx" is measured in its own segment, and it is the first column's width, as xx
    // is its widest cell.
    const float column = pair.engine.assemble(pair.items(10.0f), 0, 10.0f).width;
    for (const bool cases : {true, false}) {
        const std::string name = cases ? "cases" : "matrix";
        Segment s("\\begin{" + name + "} x & 1 \\\\ xx & 1 \\end{" + name + "}");
        const Layout g = s.items(10.0f)[0].layout;
        // Cells x, 1, x, x, 1 give five glyph draws; cases adds its left brace in front.
        ASSERT_EQ(g.draws.size(), cases ? 6u : 5u) << name;
        const std::size_t first = cases ? 1 : 0;  // after the left brace
        // Cells in reading order: x, 1, then the two glyphs of xx, 1.
        const auto& narrow = std::get<DrawGlyphs>(g.draws[first]);
        const auto& wide = std::get<DrawGlyphs>(g.draws[first + 2]);
        const Layout x = s.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
        // Cases puts the narrow x at the column's left edge, a matrix centres it in the column.
        const float shift = cases ? 0.0f : (column - x.width) / 2.0f;
        EXPECT_NEAR(narrow.dx - wide.dx, shift, 1e-5) << name;
        // Rows are the first row's depth, one row gap and the second row's ascent apart.
        const Layout one = s.engine.styled_glyph_box(U'1', FontStyle::Default, 10.0f);
        // Element first + 1 is the first row's 1 and first + 4 the second row's; the row gap is
        // 0.35 of the size.
        const float row_step = std::fmax(one.depth, x.depth) + 0.35f * 10.0f + std::fmax(one.ascent, x.ascent);
        EXPECT_NEAR(std::get<DrawGlyphs>(g.draws[first + 4]).dy - std::get<DrawGlyphs>(g.draws[first + 1]).dy,
                    row_step, 1e-5)
            << name;
        // Columns are the first column's width and one column gap apart.
        EXPECT_NEAR(std::get<DrawGlyphs>(g.draws[first + 4]).dx - wide.dx,
                    column + 0.6f * 10.0f, 1e-4)
            << name;
    }
}

TEST(ColourBoxGeometry, TheBoxLiesBehindAndOverhangsByATenthOfTheSize) {
    Segment s("\\colorbox{#ff0}{x}");
    const Layout b = s.items(10.0f)[0].layout;
    const Layout x = s.engine.styled_glyph_box(U'x', FontStyle::Default, 10.0f);
    // The fill is the first draw, so everything after it lies on top.
    const auto& fill = std::get<DrawFill>(b.draws.front());
    EXPECT_EQ(fill.color, (Color{255, 255, 0, 255}));
    // The overhang of 1 on each side is a tenth of the 10-point size.
    EXPECT_FLOAT_EQ(fill.path.elements[0].pts[0].x, -1.0f);
    EXPECT_FLOAT_EQ(fill.path.elements[0].pts[0].y, -x.ascent - 1.0f);
    EXPECT_FLOAT_EQ(fill.path.elements[2].pts[0].x, x.width + 1.0f);
    EXPECT_FLOAT_EQ(fill.path.elements[2].pts[0].y, x.depth + 1.0f);
    // The overhang leaves the width of the contents unchanged.
    EXPECT_EQ(b.width, x.width);
}

TEST(TextGeometry, TheBodyFaceFollowsTheBoldAndItalicFlags) {
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            FontSet f = sans_set();
            f.bold = bold;
            f.italic = italic;
            Segment s("\\text{ab}", f);
            const auto items = s.items(10.0f);  // the run below refers into these items
            const auto& run = std::get<DrawGlyphs>(items[0].layout.draws[0]).run;
            // Slot 2 × bold + italic must be the face the text run uses.
            EXPECT_TRUE(run.font.same_font(body().face(bold, italic))) << bold << italic;
        }
    }
}

}  // namespace

#include "text/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.h"
#include "fonts/embedded_fonts.h"
#include "fonts/font_db.h"
#include "fonts/font_file.h"
#include "param_names.h"
#include "text/cluster_cut.h"
#include "text/hb_ptr.h"
#include "text/ot_face.h"
#include "text/shaping_buffer.h"

namespace {

using quenlark_core::FontData;
using quenlark_core::GlyphRun;
using namespace quenlark::fonts;

FontData embedded_copy(embedded::FontFile file) { return FontData{copy_bytes(file), 0}; }

struct Faces {
    FontData body = embedded_copy(embedded::liberation_sans_regular());
    FontData symbols = embedded_copy(embedded::math_symbols());
    FontData fira = embedded_copy(embedded::fira_math());
    FontData stix = embedded_copy(embedded::stix_two_math());
    std::vector<FontData> fallbacks() const { return {symbols, fira, stix}; }
};

float advance_sum(const GlyphRun& run) {
    float s = -0.0f;
    for (const auto& g : run.glyphs) s += g.advance;
    return s;
}

std::vector<std::uint32_t> clusters(const GlyphRun& run) {
    std::vector<std::uint32_t> out;
    for (const auto& g : run.glyphs) out.push_back(g.cluster);
    return out;
}

TEST(ShapeText, ClustersAreByteOffsetsAndPenAdvances) {
    const Faces f;
    const GlyphRun run = quenlark_text::shape_text(f.body, "a\u00e9 b", 12.0f);
    EXPECT_EQ(run.text, "a\u00e9 b");
    EXPECT_TRUE(run.font.same_font(f.body));
    EXPECT_EQ(run.size, 12.0f);
    ASSERT_EQ(run.glyphs.size(), 4u);
    EXPECT_EQ(clusters(run), (std::vector<std::uint32_t>{0, 1, 3, 4}));
    float pen = 0.0f;
    for (const auto& g : run.glyphs) {
        EXPECT_EQ(g.x, pen);
        EXPECT_EQ(g.y, 0.0f);
        EXPECT_GT(g.advance, 0.0f);
        pen += g.advance;
    }
}

TEST(ShapeText, RightToLeftClustersDecreaseAlongTheRun) {
    const Faces f;
    const GlyphRun run = quenlark_text::shape_text(f.body, "\u05d0\u05d1\u05d2", 10.0f);
    EXPECT_EQ(clusters(run), (std::vector<std::uint32_t>{4, 2, 0}));
    EXPECT_EQ(run.glyphs.front().x, 0.0f);
    EXPECT_GT(run.glyphs.back().x, run.glyphs.front().x);
}

TEST(ShapeText, RaisedMarkHasNegativeY) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const auto bytes = read_whole_file(path);
    if (!bytes) GTEST_SKIP() << "needs fonts-dejavu-core";
    const FontData dejavu{std::make_shared<const quenlark_core::Bytes>(*bytes), 0};
    const GlyphRun run = quenlark_text::shape_text(dejavu, "X\u0301", 20.0f);
    ASSERT_EQ(run.glyphs.size(), 2u);
    EXPECT_EQ(run.glyphs[0].y, 0.0f);
    EXPECT_LT(run.glyphs[1].y, 0.0f);
    EXPECT_EQ(run.glyphs[1].cluster, 0u);
}

TEST(ShapeText, LineFeedIsShapedInPlaceOnOneBaseline) {
    const Faces f;
    const GlyphRun run = quenlark_text::shape_text(f.body, "a\nb", 10.0f);
    ASSERT_EQ(run.glyphs.size(), 3u);
    for (const auto& g : run.glyphs) EXPECT_EQ(g.y, 0.0f);
    EXPECT_EQ(clusters(run), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(ShapeText, InvalidFontIsAnInternalError) {
    const FontData junk{std::make_shared<const quenlark_core::Bytes>(100, std::uint8_t{7}), 0};
    EXPECT_THROW(quenlark_text::shape_text(junk, "a", 10.0f), quenlark::InternalError);
    const Faces f;
    const FontData wrong_index{f.body.data, 1};
    EXPECT_THROW(quenlark_text::shape_text(wrong_index, "a", 10.0f), quenlark::InternalError);
}

TEST(ShapeWithFallback, EmptyTextGivesOneEmptyPrimaryRun) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].glyphs.empty());
    EXPECT_TRUE(runs[0].font.same_font(f.body));
}

TEST(ShapeWithFallback, CoveredTextIsOneRun) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "Hello, world");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "Hello, world");
}

TEST(ShapeWithFallback, SwitchesToTheFirstCoveringFallbackAndBack) {
    // U+2070 is in STIX Two Math only (the third fallback); the letters are in the body face.
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "ab\u2070c");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].font.same_font(f.body));
    EXPECT_TRUE(runs[1].font.same_font(f.stix));
    EXPECT_TRUE(runs[2].font.same_font(f.body));
    EXPECT_EQ(runs[0].text, "ab");
    EXPECT_EQ(runs[1].text, "\u2070");
    EXPECT_EQ(runs[2].text, "c");
    EXPECT_EQ(runs[1].glyphs.at(0).cluster, 0u);
    EXPECT_EQ(runs[1].glyphs.at(0).x, advance_sum(runs[0]));
    EXPECT_EQ(runs[2].glyphs.at(0).x, advance_sum(runs[0]) + advance_sum(runs[1]));
    // The earlier fallback wins when several cover a character: U+2200 is in the symbol face and in Fira Math.
    const auto forall = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "\u2200");
    ASSERT_EQ(forall.size(), 1u);
    EXPECT_TRUE(forall[0].font.same_font(f.symbols));
}

TEST(ShapeWithFallback, WhiteSpaceStaysWithTheRunItFallsIn) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    // U+2023 is in the symbol face only.
    const auto inner = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "\u2023 \u2023");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_TRUE(inner[0].font.same_font(f.symbols));

    const auto leading = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, " \u2023");
    ASSERT_EQ(leading.size(), 2u);
    EXPECT_TRUE(leading[0].font.same_font(f.body));
    EXPECT_EQ(leading[0].text, " ");
    EXPECT_TRUE(leading[1].font.same_font(f.symbols));
}

TEST(ShapeWithFallback, TrailingControlDoesNotChangeFaceChoices) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto plain = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "a\u2023");
    const auto with_lf = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "a\u2023\n");
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(with_lf.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(plain[i].font.same_font(with_lf[i].font));
    EXPECT_EQ(with_lf[1].text, "\u2023\n");
}

TEST(ShapeWithFallback, UncoveredCharacterStaysInThePrimaryRun) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "a\U0010FFFDb");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].font.same_font(f.body));
    EXPECT_EQ(runs[0].glyphs.size(), 3u);
}

std::vector<std::string> run_texts(const std::vector<GlyphRun>& runs) {
    std::vector<std::string> out;
    for (const auto& run : runs) out.push_back(run.text);
    return out;
}

TEST(ShapeWithFallback, CharactersThatContinueAClusterStayInTheFaceBeforeThem) {
    // U+2070 is in STIX Two Math only (the third fallback); the combining acute is in the body face and in
    // STIX Two Math; joiners and the word joiner draw nothing.
    const Faces f;
    const auto fallbacks = f.fallbacks();
    ASSERT_TRUE(quenlark_text::face_covers(f.body, 0x301));
    ASSERT_TRUE(quenlark_text::face_covers(f.stix, 0x301));
    ASSERT_FALSE(quenlark_text::face_covers(f.body, 0x2060));
    struct Case {
        const char* text;
        std::vector<std::string> runs;
        std::vector<std::size_t> faces;  // 0 the body face, 3 STIX Two Math
    };
    const Case cases[] = {
        // The mark after the fallback letter is shaped with it; after a body letter, in the body face.
        {"a\u0301\u2070\u0301c", {"a\u0301", "\u2070\u0301", "c"}, {0, 3, 0}},
        // A joiner after the fallback letter stays with it although the body face maps it.
        {"\u2070\u200d\u2070", {"\u2070\u200d\u2070"}, {3}},
        {"b\u2070\u200cc", {"b", "\u2070\u200c", "c"}, {0, 3, 0}},
        // A word joiner that the body face does not map stays between the body letters it joins.
        {"a\u2060b", {"a\u2060b"}, {0}},
        // A mark first in the text has no character before it.
        {"\u0301a", {"\u0301a"}, {0}},
    };
    for (const Case& c : cases) {
        const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, c.text);
        EXPECT_EQ(run_texts(runs), c.runs) << c.text;
        ASSERT_EQ(runs.size(), c.faces.size()) << c.text;
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_TRUE(runs[i].font.same_font(c.faces[i] == 0 ? f.body : fallbacks[c.faces[i] - 1])) << c.text;
    }
}

std::vector<std::uint16_t> glyph_ids(const GlyphRun& run) {
    std::vector<std::uint16_t> out;
    for (const auto& g : run.glyphs) out.push_back(g.glyph_id);
    return out;
}

struct NamedText {
    const char* name;
    const char* text;
};

void PrintTo(const NamedText& c, std::ostream* os) { *os << c.name; }

class OneDirectionOneScript : public ::testing::TestWithParam<NamedText> {};

// A line of one direction and one script is one piece: shaped exactly as the whole text alone.
TEST_P(OneDirectionOneScript, ShapesAsTheWholeTextAlone) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const std::string text = GetParam().text;
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 11.0f, text);
    const GlyphRun whole = quenlark_text::shape_text(f.body, text, 11.0f);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, text);
    EXPECT_EQ(runs[0].right_to_left, whole.right_to_left);
    ASSERT_EQ(runs[0].glyphs.size(), whole.glyphs.size());
    for (std::size_t i = 0; i < whole.glyphs.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = runs[0].glyphs[i];
        const auto& b = whole.glyphs[i];
        EXPECT_EQ(a.glyph_id, b.glyph_id);
        EXPECT_EQ(a.cluster, b.cluster);
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.advance, b.advance);
    }
}

const NamedText kOneDirectionOneScript[] = {
    {"latin", "Hello, world"},
    {"latin ligatures", "office affine"},
    {"greek", "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac"},
    {"cyrillic", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440"},
    {"hebrew", "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"},
    {"no script", "(1 + 2) = 3"},
    {"latin with symbols", "x \u2264 \u221e"},
};

INSTANTIATE_TEST_SUITE_P(Texts, OneDirectionOneScript, ::testing::ValuesIn(kOneDirectionOneScript),
                         [](const auto& info) { return quenlark_test::name_from_words(info.param.name); });

TEST(ShapeWithFallback, MixedDirectionsStandInVisualOrderOnOnePen) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const std::string shalom = "\u05e9\u05dc\u05d5\u05dd";
    // A Hebrew line: the Latin word after the Hebrew one stands at its left end and reads left to right.
    // The runs are listed in text order.
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, shalom + " abc");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, shalom + " ");
    EXPECT_TRUE(runs[0].right_to_left);
    EXPECT_EQ(clusters(runs[0]), (std::vector<std::uint32_t>{8, 6, 4, 2, 0}));
    EXPECT_EQ(runs[1].text, "abc");
    EXPECT_FALSE(runs[1].right_to_left);
    EXPECT_EQ(clusters(runs[1]), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(glyph_ids(runs[0]), glyph_ids(quenlark_text::shape_text(f.body, shalom + " ", 10.0f)));
    EXPECT_EQ(glyph_ids(runs[1]), glyph_ids(quenlark_text::shape_text(f.body, "abc", 10.0f)));
    EXPECT_EQ(runs[1].glyphs[0].x, 0.0f);
    EXPECT_EQ(runs[0].glyphs[0].x, advance_sum(runs[1]));

    // Digits in a right-to-left line keep their own order, left of the word they follow.
    const auto number = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, shalom + " 123");
    ASSERT_EQ(run_texts(number), (std::vector<std::string>{shalom + " ", "123"}));
    EXPECT_FALSE(number[1].right_to_left);
    EXPECT_EQ(clusters(number[1]), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(number[1].glyphs[0].x, 0.0f);
}

TEST(ShapeWithFallback, FallbackRunsOfARightToLeftPieceStandRightToLeft) {
    // U+222E is in the symbol face only; the Hebrew letters around it are in the body face.
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f,
                                                         "\u05d0\u05d1\u222e\u05d2\u05d3");
    ASSERT_EQ(run_texts(runs), (std::vector<std::string>{"\u05d0\u05d1", "\u222e", "\u05d2\u05d3"}));
    EXPECT_TRUE(runs[1].font.same_font(f.symbols));
    for (const auto& run : runs) EXPECT_TRUE(run.right_to_left);
    EXPECT_EQ(runs[2].glyphs.at(0).x, 0.0f);
    EXPECT_EQ(runs[1].glyphs.at(0).x, advance_sum(runs[2]));
    EXPECT_EQ(runs[0].glyphs.at(0).x, advance_sum(runs[2]) + advance_sum(runs[1]));
}

TEST(ShapeWithFallback, PiecesCutForTheirScriptInOneFaceAreOneRun) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const auto runs = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, "abc \u03b1\u03b2\u03b3");
    ASSERT_EQ(run_texts(runs), (std::vector<std::string>{"abc \u03b1\u03b2\u03b3"}));
    EXPECT_EQ(clusters(runs[0]), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 6, 8}));
    // Two Hebrew pieces around a Latin one in brackets: the brackets go with the Hebrew text, and the
    // right-to-left pieces stay apart, since the Latin piece stands between them.
    const auto bracketed = quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f,
                                                              "\u05d0\u05d1 (ab) \u05d2\u05d3");
    ASSERT_EQ(run_texts(bracketed), (std::vector<std::string>{"\u05d0\u05d1 (", "ab", ") \u05d2\u05d3"}));
    EXPECT_GT(bracketed[0].glyphs.at(0).x, bracketed[1].glyphs.at(0).x);
    EXPECT_GT(bracketed[1].glyphs.at(0).x, bracketed[2].glyphs.at(0).x);
}

TEST(ShapeWithFallback, RightToLeftPiecesOfTwoScriptsInOneFaceAreOneRun) {
    const auto bytes = read_whole_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!bytes) GTEST_SKIP() << "needs fonts-dejavu-core";
    const FontData dejavu{std::make_shared<const quenlark_core::Bytes>(*bytes), 0};
    const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd ";
    const std::string arabic = "\u0645\u0631\u062d\u0628\u0627";
    const auto runs = quenlark_text::shape_with_fallback(dejavu, {}, 10.0f, hebrew + arabic);
    ASSERT_EQ(run_texts(runs), (std::vector<std::string>{hebrew + arabic}));
    EXPECT_TRUE(runs[0].right_to_left);
    // The Arabic word stands left of the Hebrew one; its clusters count from the start of the joined text.
    auto expected = glyph_ids(quenlark_text::shape_text(dejavu, arabic, 10.0f));
    const auto hebrew_ids = glyph_ids(quenlark_text::shape_text(dejavu, hebrew, 10.0f));
    expected.insert(expected.end(), hebrew_ids.begin(), hebrew_ids.end());
    EXPECT_EQ(glyph_ids(runs[0]), expected);
    EXPECT_EQ(clusters(runs[0]), (std::vector<std::uint32_t>{17, 15, 13, 11, 9, 8, 6, 4, 2, 0}));
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct LongRun {
    const char* name;
    std::string text;
    hb_direction_t direction;
    hb_script_t script;
};

void PrintTo(const LongRun& c, std::ostream* os) { *os << c.name; }

class LongRunsOfMarks : public ::testing::TestWithParam<LongRun> {};

// A run of characters that continue a cluster, longer than one shaping call may hold, is shaped call by
// call (text/cluster_cut.h): the line is one run made of the calls as HarfBuzz shapes each alone, in the
// piece's direction and script, placed one after the other in visual order, with clusters counted from
// the start of the text.
TEST_P(LongRunsOfMarks, AreTheCallsShapedAloneOneAfterTheOther) {
    const Faces f;
    const LongRun& c = GetParam();
    const float size = 10.0f;
    std::vector<std::size_t> bounds{0};
    for (std::size_t end = quenlark_text::shaping_call_end(c.text, 0); end < c.text.size();
         end = quenlark_text::shaping_call_end(c.text, end))
        bounds.push_back(end);
    bounds.push_back(c.text.size());
    ASSERT_GE(bounds.size(), 4u) << "the text is cut into three calls at least";

    const auto face = quenlark_text::open_or_throw(f.body);
    const quenlark_text::HbPtr<hb_font_t> font(hb_font_create(face.hb()));
    const float scale = size / static_cast<float>(face.units_per_em());
    std::vector<quenlark_core::PositionedGlyph> expected;
    float pen = 0.0f;
    const std::size_t calls = bounds.size() - 1;
    for (std::size_t i = 0; i < calls; ++i) {
        const std::size_t k = c.direction == HB_DIRECTION_RTL ? calls - 1 - i : i;
        const auto buf = quenlark_text::shaping_buffer(
            std::string_view(c.text).substr(bounds[k], bounds[k + 1] - bounds[k]), c.direction, c.script);
        hb_shape(font.get(), buf.get(), nullptr, 0);
        unsigned int n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
        for (unsigned int j = 0; j < n; ++j) {
            quenlark_core::PositionedGlyph g;
            g.glyph_id = static_cast<std::uint16_t>(info[j].codepoint);
            g.cluster = info[j].cluster + static_cast<std::uint32_t>(bounds[k]);
            g.advance = static_cast<float>(pos[j].x_advance) * scale;
            g.x = pen + static_cast<float>(pos[j].x_offset) * scale;
            pen += g.advance;
            expected.push_back(g);
        }
    }

    const auto runs = quenlark_text::shape_with_fallback(f.body, f.fallbacks(), size, c.text);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, c.text);
    EXPECT_EQ(runs[0].right_to_left, c.direction == HB_DIRECTION_RTL);
    ASSERT_EQ(runs[0].glyphs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(runs[0].glyphs[i].glyph_id, expected[i].glyph_id);
        EXPECT_EQ(runs[0].glyphs[i].cluster, expected[i].cluster);
        EXPECT_EQ(runs[0].glyphs[i].advance, expected[i].advance);
        EXPECT_EQ(runs[0].glyphs[i].x, expected[i].x);
    }
    // Measuring sums the same advances in the same order.
    EXPECT_EQ(quenlark_text::line_advance(f.body, c.text, size), advance_sum(runs[0]));
}

const std::size_t kLongRun = quenlark_text::kMaxContinuingRun * 2 + 7;

const LongRun kLongRuns[] = {
    {"hebrew points", "\u05d0" + repeat("\u05b8", kLongRun) + "\u05d1", HB_DIRECTION_RTL, HB_SCRIPT_HEBREW},
    {"latin accents", "a" + repeat("\u0301\u0323", kLongRun / 2) + "bc", HB_DIRECTION_LTR, HB_SCRIPT_LATIN},
    {"latin joiners", "ab" + repeat("\u200d", kLongRun) + "c", HB_DIRECTION_LTR, HB_SCRIPT_LATIN},
};

INSTANTIATE_TEST_SUITE_P(Texts, LongRunsOfMarks, ::testing::ValuesIn(kLongRuns),
                         [](const auto& info) { return quenlark_test::name_from_words(info.param.name); });

// Characters that draw nothing are dropped in every call: thousands of isolates and of Hebrew points with
// nothing to stand on shape as the text without them.
TEST(ShapeWithFallback, LongRunsThatDrawNothingLeaveTheRestAsItIs) {
    const Faces f;
    const auto fallbacks = f.fallbacks();
    const std::string isolated = repeat("\u2068", 5000) + "\u05d0" + repeat("\u2069", 5000);
    std::vector<std::uint16_t> ids;
    for (const auto& run : quenlark_text::shape_with_fallback(f.body, fallbacks, 10.0f, isolated)) {
        const auto more = glyph_ids(run);
        ids.insert(ids.end(), more.begin(), more.end());
    }
    EXPECT_EQ(ids, glyph_ids(quenlark_text::shape_text(f.body, "\u05d0", 10.0f)));
    EXPECT_EQ(quenlark_text::line_advance(f.body, isolated, 10.0f),
              quenlark_text::line_advance(f.body, "\u05d0", 10.0f));
    // A mark advances by nothing wherever it stands.
    EXPECT_EQ(quenlark_text::line_advance(f.body, "\u05d0" + repeat("\u05b8", 20000), 10.0f),
              quenlark_text::line_advance(f.body, "\u05d0\u05b8", 10.0f));
}

// Faces are opened once per font buffer in a bounded cache shared by all threads, and each thread shapes in a
// buffer of its own. Threads that shape at once, with new font buffers arriving all the while (so that the
// cache is emptied under them) and texts long enough that a thread's buffer is given back, get what one
// thread gets.
TEST(ShapeWithFallback, ThreadsShapingAtOnceGetWhatOneThreadGets) {
    const Faces f;
    const std::vector<FontData> fallbacks = {f.body, f.stix};
    std::string long_text;
    while (long_text.size() < 6000) long_text += "\u2264 office \u2070 ";
    const std::vector<std::string> texts = {"\u2264 (\u00b0C)", "\u2192\u0301\u2070\u0301c", "x \u2264 \u221e",
                                            "\u2070\u200d\u2070 b", long_text};
    const auto shaped = [&](const FontData& primary, std::size_t text_no) {
        return quenlark_text::shape_with_fallback(primary, fallbacks, 9.0f, texts[text_no]);
    };
    const auto same = [](const std::vector<GlyphRun>& a, const std::vector<GlyphRun>& b) {
        if (run_texts(a) != run_texts(b)) return false;
        for (std::size_t r = 0; r < a.size(); ++r) {
            const auto& ga = a[r].glyphs;
            const auto& gb = b[r].glyphs;
            if (ga.size() != gb.size()) return false;
            for (std::size_t i = 0; i < ga.size(); ++i)
                if (ga[i].glyph_id != gb[i].glyph_id || ga[i].cluster != gb[i].cluster || ga[i].x != gb[i].x ||
                    ga[i].y != gb[i].y)
                    return false;
        }
        return true;
    };
    std::vector<std::vector<GlyphRun>> expected;
    for (std::size_t k = 0; k < texts.size(); ++k) expected.push_back(shaped(f.symbols, k));
    constexpr int kRounds = 60;
    std::vector<int> agreed(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < agreed.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // A copy of the face is another font buffer to the cache, drawn alike.
                const FontData copy = embedded_copy(embedded::math_symbols());
                const std::size_t k = (t + static_cast<std::size_t>(i)) % texts.size();
                agreed[t] += same(shaped(copy, k), expected[k]) && same(shaped(f.symbols, k), expected[k]);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (const int n : agreed) EXPECT_EQ(n, kRounds);
}

TEST(MissingGlyphs, DistinctInFirstAppearanceOrderSkippingSpaceAndControls) {
    const Faces f;
    const auto missing = quenlark_text::missing_glyphs(f.body, "a\u2023 \t\n\u2070\u2023\u2023\r\u00a0x");
    EXPECT_EQ(missing, (std::vector<char32_t>{0x2023, 0x2070}));
    EXPECT_TRUE(quenlark_text::missing_glyphs(f.body, "Plain text\twith\nspaces").empty());
}

TEST(MissingGlyphs, UnusableFaceLacksEverythingButNeverFails) {
    const std::vector<std::uint8_t> junk(64, 0xAB);
    EXPECT_EQ(quenlark_text::missing_glyphs(junk, 0, "ab a"), (std::vector<char32_t>{'a', 'b'}));
    EXPECT_EQ(quenlark_text::missing_glyphs({}, 0, "z"), (std::vector<char32_t>{'z'}));
}

TEST(MissingGlyphs, TruncatedFontNeverCrashes) {
    // Every prefix length class of a real font: header only, inside the table directory, inside tables.
    const auto file = embedded::liberation_sans_regular();
    for (std::size_t len : {0u, 4u, 12u, 40u, 200u, 1000u, 5000u, 50000u, 200000u}) {
        const auto prefix = file.first(std::min(len, file.size()));
        const auto missing = quenlark_text::missing_glyphs(prefix, 0, "Az");
        EXPECT_LE(missing.size(), 2u);
    }
}

}  // namespace

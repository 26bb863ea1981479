/*
 * Tests the SVG back end piece by piece and then as a whole: base64 and number formatting, path
 * data, the writer's output for markers, clips, fonts and text, how glyph runs are judged and
 * where they start, layer opacity, and when an image gives an embedded PNG. Whole-document tests
 * build a Scene and search the string that scene_to_svg returns. text_body instead drives an
 * SvgWriter directly through render_node and reads back its body. The helpers square and run_in
 * supply the shared inputs.
 */
#include "render_svg/svg_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "common/format_number.h"
#include "render_svg/base64.h"
#include "render_svg/embedded_png.h"
#include "render_svg/path_data.h"
#include "render_svg/run_placement.h"

using namespace quenlark_core;

namespace {

// Views the text's bytes as unsigned and lets append_base64 add their encoding to an empty string,
// so the result is the encoding alone.
std::string base64_of(std::string_view text) {
    std::string out;
    quenlark::svg::append_base64(out, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return out;
}

// Counts overlapping matches, because each search restarts one character past the last hit:
// count("aaa", "aa") is 2.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A closed unit triangle; path_data spells it "M0.000 0.000 L1.000 0.000 L1.000 1.000 Z", as the
// clip test expects.
BezierPath square() {
    BezierPath p;
    p.move_to({0, 0});
    p.line_to({1, 0});
    p.line_to({1, 1});
    p.close();
    return p;
}

// Each 3 input bytes become 4 characters; one or two leftover bytes give 2 or 3 characters padded
// with "==" or "=", so "f" and "foob" end in "==".
TEST(SvgBase64, Rfc4648Vectors) {
    EXPECT_EQ(base64_of(""), "");
    EXPECT_EQ(base64_of("f"), "Zg==");
    EXPECT_EQ(base64_of("fo"), "Zm8=");
    EXPECT_EQ(base64_of("foo"), "Zm9v");
    EXPECT_EQ(base64_of("foob"), "Zm9vYg==");
    EXPECT_EQ(base64_of("fooba"), "Zm9vYmE=");
    EXPECT_EQ(base64_of("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64_of("\xFB\xFF\xBF"), "+/+/");
}

// Output is plain decimal with no exponent, however large or small: 1e21 is spelled out in full,
// and denorm_min, whose shortest form is 5e-324, comes to "0." plus 323 zeros plus "5", which is
// 326 characters. The float overload picks the shortest digits for a float, so 0.1f prints "0.1",
// while the same value widened to double prints the digits of its exact double.
TEST(SvgNumbers, ShortestPlainText) {
    using quenlark::format_shortest;
    EXPECT_EQ(format_shortest(640.0), "640");
    EXPECT_EQ(format_shortest(612.5), "612.5");
    EXPECT_EQ(format_shortest(1e21), "1000000000000000000000");
    EXPECT_EQ(format_shortest(1e-7), "0.0000001");
    EXPECT_EQ(format_shortest(-0.0), "-0");
    EXPECT_EQ(format_shortest(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(format_shortest(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(format_shortest(12.0f), "12");
    EXPECT_EQ(format_shortest(10.5f), "10.5");
    EXPECT_EQ(format_shortest(0.1f), "0.1");
    EXPECT_EQ(format_shortest(static_cast<double>(0.1f)), "0.10000000149011612");
    EXPECT_EQ(format_shortest(std::numeric_limits<double>::denorm_min()).size(), 326u);
}

TEST(SvgPathData, EveryVerbAndEmpty) {
    BezierPath p;
    p.move_to({1, 2});
    p.quad_to({3, 4}, {5, 6});
    p.curve_to({7, 8}, {9, 10}, {-0.0004, 0.0625});
    p.close();
    EXPECT_EQ(quenlark::svg::path_data(p), "M1.000 2.000 Q3.000 4.000 5.000 6.000 C7.000 8.000 9.000 10.000 "
                                           "-0.000 0.062 Z");
    EXPECT_EQ(quenlark::svg::path_data(BezierPath{}), "");
}

// Only as many <use> elements as colours are written, two for three positions, so the third
// position draws nothing. The second use sits at (2, 2) in blue with alpha 51, and 51 / 255 gives
// fill-opacity 0.200. The shared group carries the fill rule and stroke, and the dash list {3, 1}
// leaves no dasharray in the output.
TEST(SvgWriter, MarkersWithFewerColoursThanPositionsAndEvenOdd) {
    MarkersNode m;
    m.marker = square();
    m.positions = {{1, 1}, {2, 2}, {3, 3}};
    m.colors = std::vector<Color>{{255, 0, 0, 255}, {0, 0, 255, 51}};
    m.evenodd = true;
    m.stroke = Stroke{2.0, std::vector<float>{3.0f, 1.0f}, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Miter};
    Scene scene{10, 10, {}};
    scene.nodes.push_back(Node{m});
    const std::string svg = quenlark::svg::scene_to_svg(scene, 72);
    EXPECT_NE(svg.find("<g fill=\"none\" fill-rule=\"evenodd\" stroke=\"#000000\" stroke-width=\"2.000\">\n"),
              std::string::npos)
        << svg;
    EXPECT_EQ(count(svg, "<use "), 2u);
    EXPECT_NE(svg.find("<use xlink:href=\"#m0\" x=\"2.000\" y=\"2.000\" fill=\"#0000ff\" fill-opacity=\"0.200\"/>"),
              std::string::npos);
    EXPECT_EQ(svg.find("dasharray"), std::string::npos);
}

// A clip flagged even-odd goes into defs as clip0 in user space, and its path carries
// clip-rule="evenodd".
TEST(SvgWriter, EvenOddClipRule) {
    Group g;
    g.clip = ClipPath{square(), true};
    Scene scene{10, 10, {}};
    scene.nodes.push_back(Node{g});
    const std::string svg = quenlark::svg::scene_to_svg(scene, 72);
    EXPECT_NE(svg.find("<defs><clipPath id=\"clip0\" clipPathUnits=\"userSpaceOnUse\"><path d=\"M0.000 0.000 "
                       "L1.000 0.000 L1.000 1.000 Z\" clip-rule=\"evenodd\"/></clipPath>\n</defs>\n"),
              std::string::npos)
        << svg;
}

// A run of text "A" at size 9 in the given bytes and face index; with_glyph adds one glyph offset
// to (1.5, -0.25) with advance 5 and cluster 0.
GlyphRun run_in(SharedBytes bytes, std::uint32_t index, bool with_glyph) {
    GlyphRun run;
    run.font = FontData{std::move(bytes), index};
    run.text = "A";
    run.size = 9.0f;
    if (with_glyph) run.glyphs.push_back(PositionedGlyph{1.5f, -0.25f, 5.0f, 0, 3});
    return run;
}

// a and b hold equal bytes in separate buffers, so faces are keyed by buffer and index, nested
// groups included. The three distinct pairs (a,0), (b,0) and (a,3) give three families, and the
// two runs in (a,0) share one family. Each family appears on one text element, because the
// glyphless run writes none.
TEST(SvgWriter, FacesAreToldApartByBufferAndIndex) {
    const auto a = std::make_shared<const Bytes>(Bytes{'f', 'o', 'o'});
    const auto b = std::make_shared<const Bytes>(Bytes{'f', 'o', 'o'});
    TextNode first{0, 0, {0, 0, 0, 255}, {run_in(a, 0, false), run_in(b, 0, true)}};
    TextNode second{0, 0, {0, 0, 0, 255}, {run_in(a, 3, true), run_in(a, 0, true)}};
    Group g;
    g.children.push_back(Node{second});
    Scene scene{10, 10, {}};
    scene.nodes.push_back(Node{first});
    scene.nodes.push_back(Node{g});
    const std::string svg = quenlark::svg::scene_to_svg(scene, 72);
    // Bytes that hold no face at the index cannot be rebuilt: they travel whole, as any font file.
    EXPECT_NE(svg.find("<style>\n@font-face{font-family:'QuenlarkFont0';src:url(data:font/ttf;base64,Zm9v) "
                       "format('truetype');}\n@font-face{font-family:'QuenlarkFont1';src:url(data:font/ttf;"
                       "base64,Zm9v) format('truetype');}\n@font-face{font-family:'QuenlarkFont2';src:url(data:"
                       "font/ttf;base64,Zm9v) format('truetype');}\n</style>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(count(svg, "<text "), 3u);
    EXPECT_NE(svg.find("<text x=\"1.500\" y=\"-0.250\" font-family=\"'QuenlarkFont1', sans-serif\" font-size=\"9\""),
              std::string::npos);
    EXPECT_EQ(count(svg, "font-family=\"'QuenlarkFont2', sans-serif\""), 1u);
    EXPECT_EQ(count(svg, "font-family=\"'QuenlarkFont0', sans-serif\""), 1u);
}

// The body a writer with no fonts gives for one text node holding the run.
std::string text_body(const GlyphRun& run, double x = 0, double y = 0) {
    // An empty table means no run's font is found; only what render_node wrote to the body comes
    // back.
    const quenlark::svg::FontTable empty;
    quenlark::svg::SvgWriter writer(empty, 72);
    writer.render_node(Node{TextNode{x, y, {0, 0, 0, 255}, {run}}});
    return writer.body();
}

// A run with no font bytes is not in the table, so its family falls back to the quoted
// 'sans-serif' ahead of the plain generic fallback.
TEST(SvgWriter, RunWhoseFontIsNotInTheTableUsesSansSerif) {
    EXPECT_NE(text_body(run_in(nullptr, 0, true)).find("font-family=\"'sans-serif', sans-serif\""),
              std::string::npos);
}

TEST(SvgWriter, TextThatXmlCannotCarryIsReplacedCharacterForCharacter) {
    GlyphRun run = run_in(nullptr, 0, true);
    // A stray lead byte, U+FFFF, a C0 control, then characters that must survive as they are.
    run.text = "a\xC3(b\xEF\xBF\xBF\x01\tc\xF0\x9F\x98\x80\r";
    // Each offending character becomes its own replacement character, so two of them give two in a
    // row; tab, carriage return and the remaining characters pass through untouched.
    const std::string body = text_body(run);
    EXPECT_NE(body.find(">a\xEF\xBF\xBD(b\xEF\xBF\xBD\xEF\xBF\xBD\tc\xF0\x9F\x98\x80\r</text>"), std::string::npos)
        << body;
}

// One table row: the glyph clusters as byte offsets into text, and whether glyph_per_character
// should hold.
struct PlacementCase {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> clusters;
    bool per_glyph;
    bool right_to_left = false;
};

class GlyphPerCharacter : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(GlyphPerCharacter, TellsRunsThatAViewerPlacesRight) {
    GlyphRun run;
    run.text = GetParam().text;
    run.right_to_left = GetParam().right_to_left;
    // Each glyph has zero offset and advance 1, so the cases differ only in cluster values, glyph
    // count and direction.
    for (const auto c : GetParam().clusters) run.glyphs.push_back(PositionedGlyph{0, 0, 1, c, 1});
    EXPECT_EQ(quenlark::svg::glyph_per_character(run), GetParam().per_glyph);
}

// glyph_per_character holds only for OneEach: one glyph per character, each cluster at its
// character's first byte (0, 1, 3, 7), left to right. A ligature, two glyphs sharing a cluster, an
// extra glyph, a cluster inside a character and right-to-left text all give false, even a single
// right-to-left character.
INSTANTIATE_TEST_SUITE_P(
    Table, GlyphPerCharacter,
    ::testing::Values(PlacementCase{"OneEach", "a\xC3\xA9\xF0\x9F\x98\x80" "b", {0, 1, 3, 7}, true},
                      PlacementCase{"Ligature", "fi", {0}, false},
                      PlacementCase{"BaseAndMark", "e\xCC\x81", {0, 0}, false},
                      PlacementCase{"RightToLeft", "ab", {1, 0}, false, true},
                      PlacementCase{"OneCharacterRightToLeft", ")", {0}, false, true},
                      PlacementCase{"MoreGlyphs", "ab", {0, 1, 1}, false},
                      PlacementCase{"ClusterNotAtTheCharacter", "a\xC3\xA9", {0, 2}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Left to right, run_start skips the zero-advance mark at 5.5 and starts at the first advancing
// glyph, (3.0, 0.5). Right to left, it takes the far edge of the last glyph, 7.0 + 2.0 = 9.0.
TEST(SvgRunStart, PenAtTheEdgeWhereTheRunStarts) {
    GlyphRun run;
    // A mark drawn before its base (no advance, own offset), then two glyphs advancing 4 and 2.
    run.glyphs = {PositionedGlyph{5.5f, -3.0f, 0.0f, 0, 1}, PositionedGlyph{3.0f, 0.5f, 4.0f, 0, 2},
                  PositionedGlyph{7.0f, 0.5f, 2.0f, 1, 3}};
    const auto ltr = quenlark::svg::run_start(run, false);
    EXPECT_EQ(ltr.x, 3.0);
    EXPECT_EQ(ltr.y, 0.5);
    EXPECT_EQ(quenlark::svg::run_start(run, true).x, 9.0);
}

// "fi" under one glyph is not one glyph per character, so a single text element starts at the node
// origin plus the glyph offset: 10 + 1.5 = 11.5 and 20 - 0.25 = 19.75. It fixes its direction with
// bidi-override.
TEST(SvgWriter, RunNotOneGlyphPerCharacterGivesItsStartAndDirection) {
    GlyphRun run = run_in(nullptr, 0, true);
    run.text = "fi";
    EXPECT_EQ(text_body(run, 10, 20), "<text x=\"11.500\" y=\"19.750\" font-family=\"'sans-serif', sans-serif\" "
                             "font-size=\"9\" fill=\"#000000\" xml:space=\"preserve\" direction=\"ltr\" "
                             "unicode-bidi=\"bidi-override\">fi</text>\n");
}

// An opacity and the layer_opacity it should give; nullopt means no layer.
struct OpacityCase {
    const char* name;
    float opacity;
    std::optional<float> layer;
};

class LayerOpacity : public ::testing::TestWithParam<OpacityCase> {};

// Values below zero, -0.0 and -infinity included, clamp to a positive 0, which signbit checks. 1
// and above, infinity and NaN ask for no layer, and values in between pass unchanged.
TEST_P(LayerOpacity, OneRuleForEveryFormat) {
    Group g;
    g.opacity = GetParam().opacity;
    const auto layer = g.layer_opacity();
    ASSERT_EQ(layer.has_value(), GetParam().layer.has_value());
    if (layer) {
        EXPECT_EQ(*layer, *GetParam().layer);
        EXPECT_FALSE(std::signbit(*layer));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayerOpacity,
    ::testing::Values(OpacityCase{"Half", 0.5f, 0.5f}, OpacityCase{"Zero", 0.0f, 0.0f},
                      OpacityCase{"NegativeZero", -0.0f, 0.0f}, OpacityCase{"Negative", -0.5f, 0.0f},
                      OpacityCase{"NegativeInfinity", -INFINITY, 0.0f}, OpacityCase{"One", 1.0f, std::nullopt},
                      OpacityCase{"AboveOne", 2.0f, std::nullopt}, OpacityCase{"Infinity", INFINITY, std::nullopt},
                      OpacityCase{"NaN", NAN, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Given a 16-byte buffer, only 2 by 2 yields a file. 3 by 1 and 1 by 3 in the same buffer give
// none, as do zero width, a dimension of 0x80000000 and null pixels.
TEST(SvgEmbeddedPng, ImagesWithoutPixelsToShowGiveNoFile) {
    const auto four = std::make_shared<const ByteBuffer>(16, 0);
    EXPECT_FALSE(quenlark::svg::embedded_png(ImageData{four, 0x80000000u, 1, std::nullopt}));
    EXPECT_FALSE(quenlark::svg::embedded_png(ImageData{four, 1, 0x80000000u, std::nullopt}));
    EXPECT_FALSE(quenlark::svg::embedded_png(ImageData{four, 0, 4, std::nullopt}));
    EXPECT_FALSE(quenlark::svg::embedded_png(ImageData{four, 3, 1, std::nullopt}));
    EXPECT_FALSE(quenlark::svg::embedded_png(ImageData{four, 1, 3, std::nullopt}));
    EXPECT_FALSE(quenlark::svg::embedded_png(ImageData{nullptr, 1, 1, std::nullopt}));
    EXPECT_TRUE(quenlark::svg::embedded_png(ImageData{four, 2, 2, std::nullopt}));
}

}  // namespace

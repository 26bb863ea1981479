/*
 * Checks how text becomes scene nodes: make_text_node shapes text into runs and switches to
 * fallback faces for glyphs the primary face lacks, while measure_text sums the primary face's
 * advances alone. Kind strings select shared cached faces, and setting the family list builds new
 * font bytes.
 */
#include "typeset/scene_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fonts/body_fonts.h"
#include "fonts/fallback_faces.h"
#include "fonts/math_fonts.h"
#include "text/shape.h"

namespace {

using namespace quenlark::fonts;
using namespace quenlark::typeset;

float run_advances(const quenlark_core::GlyphRun& run) {
    // Starting at -0.0 makes an empty run sum to negative zero, the value measure_text must give
    // for empty text.
    float s = -0.0f;
    for (const auto& g : run.glyphs) s += g.advance;
    return s;
}

TEST(SceneText, EmptyTextIsOneNodeWithOneEmptyRun) {
    const auto node = make_text_node(1.5, -2.0, "", 10.0f, {1, 2, 3, 4}, "body");
    EXPECT_EQ(node.x, 1.5);
    EXPECT_EQ(node.y, -2.0);
    EXPECT_EQ(node.color, (quenlark_core::Color{1, 2, 3, 4}));
    ASSERT_EQ(node.runs.size(), 1u);
    EXPECT_TRUE(node.runs[0].glyphs.empty());
    // Empty text measures as negative zero, not plain zero.
    EXPECT_TRUE(std::signbit(measure_text("", 10.0f, "body")));
}

TEST(SceneText, MeasureUsesThePrimaryFaceAloneWhileDrawingUsesFallbacks) {
    // U+2200 is in the fallback list's math font; whether the body face has it depends on the host.
    const auto primary = font_for_kind("body");
    // The test only means something when the primary face lacks U+2200, forcing a fallback run.
    if (quenlark_text::missing_glyphs(primary, "\u2200").empty()) GTEST_SKIP() << "the body face covers U+2200";
    const auto node = make_text_node(0, 0, "x\u2200", 10.0f, {}, "body");
    ASSERT_EQ(node.runs.size(), 2u);
    EXPECT_TRUE(node.runs[0].font.same_font(primary));
    EXPECT_FALSE(node.runs[1].font.same_font(primary));
    const auto alone = quenlark_text::shape_text(primary, "x\u2200", 10.0f);
    EXPECT_EQ(measure_text("x\u2200", 10.0f, "body"), run_advances(alone));
    // The fallback run starts where the primary run's advances end.
    EXPECT_EQ(node.runs[1].glyphs.at(0).x, run_advances(node.runs[0]));
    // The fallback glyph's advance differs from the one the primary face gave for the missing
    // character.
    EXPECT_NE(node.runs[1].glyphs.at(0).advance, alone.glyphs.at(1).advance);
}

TEST(SceneText, SelectorsPickFacesAndShareCachedBytes) {
    EXPECT_TRUE(font_for_kind("body").same_font(font_for_kind("body")));
    // Kind names match case-insensitively, and an empty kind selects the body face.
    EXPECT_TRUE(font_for_kind("Body").same_font(font_for_kind("body")));
    EXPECT_TRUE(font_for_kind("").same_font(font_for_kind("body")));
    EXPECT_TRUE(font_for_kind("math-bold").same_font(font_for_kind("body-bold")));
    EXPECT_TRUE(font_for_kind("x-oblique").same_font(font_for_kind("body-italic")));
    EXPECT_TRUE(font_for_kind("math").same_font(math_font()));
    const auto faces = body_faces();
    EXPECT_TRUE(faces[1].same_font(font_for_kind("body-bold")));
    EXPECT_TRUE(faces[3].same_font(font_for_kind("body-bolditalic")));
    // The fallback list starts with the math font it was built with and never holds the body face.
    const auto fallbacks = fallback_faces();
    ASSERT_FALSE(fallbacks.empty());
    EXPECT_TRUE(fallbacks[0].same_font(fira_math_font()) || fallbacks[0].same_font(stix_math_font()));
    // Equal data pointers on two calls show the fallback list is built once and reused.
    EXPECT_EQ(fallbacks.data(), fallback_faces().data());
}

TEST(SceneText, NewFamilyListMakesANewCopy) {
    const auto before = font_for_kind("body");
    // Setting the family list, even to its current value, yields a distinct buffer holding
    // identical bytes.
    set_sans_serif(get_sans_serif());
    const auto after = font_for_kind("body");
    EXPECT_FALSE(after.same_font(before));
    EXPECT_EQ(*after.data, *before.data);
}

}  // namespace

// Glyph assemblies: extenders repeated to reach a size, each joint overlapped within the connectors of the
// two parts it joins (at least MinConnectorOverlap where they allow it), and the signs that the delimiters,
// large operators and radicals grow from them on the embedded math fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "math/glyph_assembly.h"
#include "math/grown_sign.h"
#include "math/math_font.h"
#include "math_faces.h"

namespace {

using namespace quenlark_math;
using namespace quenlark_math::layout;
using quenlark_math_test::faces;

constexpr std::uint16_t kBottom = 1, kExtender = 2, kTop = 3;

AssemblyPart part(std::uint16_t glyph, float start, float end, float advance, bool extender) {
    return {glyph, start, end, advance, extender};
}

// Bottom and top of 100 units sharing 50-unit connectors with an extender of 60.
GlyphAssembly hooks_and_bar(float connector = 50.0f) {
    return {{part(kBottom, 0, connector, 100, false), part(kExtender, connector, connector, 60, true),
             part(kTop, connector, 0, 100, false)},
            0.0f};
}

struct LayoutCase {
    std::string name;
    GlyphAssembly assembly;
    float scale;
    float min_overlap;
    float target;
    std::vector<std::uint16_t> glyphs;  // expected, bottom to top
    std::vector<float> overlaps;        // expected, one per joint
    float length;
};

class AssemblyLayoutCases : public testing::TestWithParam<LayoutCase> {};

TEST_P(AssemblyLayoutCases, PartsStandOnOneAnotherSharingEachJointsOverlap) {
    const LayoutCase& c = GetParam();
    const auto layout = lay_out_assembly(c.assembly, c.scale, c.min_overlap, c.target);
    ASSERT_TRUE(layout);
    std::vector<std::uint16_t> glyphs;
    for (const PlacedPart& p : layout->parts) glyphs.push_back(p.glyph);
    EXPECT_EQ(glyphs, c.glyphs);
    ASSERT_EQ(layout->overlaps.size(), c.overlaps.size());
    for (std::size_t i = 0; i < c.overlaps.size(); ++i) {
        EXPECT_NEAR(layout->overlaps[i], c.overlaps[i], 1e-5f * c.length) << i;
    }
    EXPECT_NEAR(layout->length, c.length, 1e-5f * c.length);
    // Each part starts where the one below it ends, less the overlap of their joint.
    for (std::size_t i = 1; i < layout->parts.size(); ++i) {
        const PlacedPart& below = layout->parts[i - 1];
        EXPECT_FLOAT_EQ(layout->parts[i].offset, below.offset + below.advance - layout->overlaps[i - 1]) << i;
    }
    EXPECT_FLOAT_EQ(layout->parts.front().offset, 0.0f);
    EXPECT_FLOAT_EQ(layout->parts.back().offset + layout->parts.back().advance, layout->length);
}

const std::vector<std::uint16_t> kBare = {kBottom, kTop};
const std::vector<std::uint16_t> kThree = {kBottom, kExtender, kExtender, kExtender, kTop};

// Two copies of a bar that may overlap by 800 units with each other but only by 100 with the end piece
// (STIX Two Math's double bar).
const GlyphAssembly kDoubleBar{{part(kExtender, 800, 800, 927, true), part(kTop, 100, 100, 927, false)}, 0.0f};
// An extender without a start connector below a top piece.
const GlyphAssembly kBareStart{{part(kExtender, 0, 150, 600, true), part(kTop, 150, 150, 1600, false)}, 0.0f};
// A bottom whose connector is shorter than the extender's.
const GlyphAssembly kShortBottom{{part(kBottom, 0, 30, 100, false), part(kExtender, 40, 40, 100, true),
                                  part(kTop, 40, 0, 100, false)},
                                 0.0f};

INSTANTIATE_TEST_SUITE_P(
    Table, AssemblyLayoutCases,
    testing::Values(
        // 200 + 3 * 60 units over four joints: 20 each reaches 300 exactly (two copies would reach 240 at most).
        LayoutCase{"exact_length_from_even_overlaps", hooks_and_bar(), 1.0f, 10.0f, 300.0f, kThree,
                   {20.0f, 20.0f, 20.0f, 20.0f}, 300.0f},
        // The same in points at a scale of 0.01.
        LayoutCase{"scaled_to_points", hooks_and_bar(), 0.01f, 10.0f, 3.0f, kThree, {0.2f, 0.2f, 0.2f, 0.2f}, 3.0f},
        // The bare ends reach 190 with the least overlap; 150 needs 50, all the connectors allow.
        LayoutCase{"extenders_left_out", hooks_and_bar(), 1.0f, 10.0f, 150.0f, kBare, {50.0f}, 150.0f},
        // Asked for less than the ends can shrink to: the connectors stop the overlap, the assembly is longer.
        LayoutCase{"connectors_limit_the_overlap", hooks_and_bar(), 1.0f, 10.0f, 120.0f, kBare, {50.0f}, 150.0f},
        // Connectors shorter than the font's minimum: the connectors win.
        LayoutCase{"short_connectors_beat_the_minimum_overlap", hooks_and_bar(5.0f), 1.0f, 10.0f, 120.0f, kBare,
                   {5.0f}, 195.0f},
        // An extender whose start has no connector (Fira Math's ceiling): its copies only abut, each adding
        // its whole advance; the joint to the top shares what is left (7600 - 7555).
        LayoutCase{"copies_without_a_connector_abut", kBareStart, 1.0f, 20.0f, 7555.0f,
                   {kExtender, kExtender, kExtender, kExtender, kExtender, kExtender, kExtender, kExtender,
                    kExtender, kExtender, kTop},
                   {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 45.0f}, 7555.0f},
        // An extender alone is laid out once at least: three copies of 100 over two joints of 25.
        LayoutCase{"extender_alone", GlyphAssembly{{part(kExtender, 40, 40, 100, true)}, 0.0f}, 1.0f, 10.0f,
                   250.0f, {kExtender, kExtender, kExtender}, {25.0f, 25.0f}, 250.0f},
        LayoutCase{"extender_alone_below_one_copy", GlyphAssembly{{part(kExtender, 40, 40, 100, true)}, 0.0f},
                   1.0f, 10.0f, 30.0f, {kExtender}, {}, 100.0f},
        // 2781 units of advance must share 781: the joint to the end piece allows only 100, so the joint
        // between the two bars takes the other 681 (one overlap for both joints would stop at 100: 2581).
        LayoutCase{"long_connectors_take_what_short_ones_cannot", kDoubleBar, 1.0f, 100.0f, 2000.0f,
                   {kExtender, kExtender, kTop}, {681.0f, 100.0f}, 2000.0f},
        // 400 units must share 100 over three joints: the bottom's joint allows 30, the others 35 each.
        LayoutCase{"even_shares_beyond_the_shortest_joint", kShortBottom, 1.0f, 10.0f, 300.0f,
                   {kBottom, kExtender, kExtender, kTop}, {30.0f, 35.0f, 35.0f}, 300.0f},
        // Every joint at its most still falls short of the overlap asked for: each takes all it allows.
        LayoutCase{"every_joint_at_its_most", kShortBottom, 1.0f, 10.0f, 130.0f, {kBottom, kTop}, {30.0f},
                   170.0f}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(AssemblyLayout, AssembliesThatCannotReachTheTargetAreRefused) {
    const GlyphAssembly ends_only{{part(kBottom, 0, 50, 100, false), part(kTop, 50, 0, 100, false)}, 0.0f};
    EXPECT_FALSE(lay_out_assembly(ends_only, 1.0f, 10.0f, 500.0f));
    EXPECT_TRUE(lay_out_assembly(ends_only, 1.0f, 10.0f, 190.0f));
    // An extender no longer than the overlap it costs never adds length.
    GlyphAssembly flat = hooks_and_bar();
    flat.parts[1].full_advance = 10.0f;
    EXPECT_FALSE(lay_out_assembly(flat, 1.0f, 10.0f, 500.0f));
    EXPECT_FALSE(lay_out_assembly(GlyphAssembly{}, 1.0f, 10.0f, 1.0f));
    for (const float target : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(lay_out_assembly(hooks_and_bar(), 1.0f, 10.0f, target));
    }
}

TEST(AssemblyLayout, AHugeTargetStopsAtThePartLimit) {
    const auto layout = lay_out_assembly(hooks_and_bar(), 1.0f, 10.0f, 1e30f);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->parts.size(), kMaxAssemblyParts);
    for (const float overlap : layout->overlaps) EXPECT_FLOAT_EQ(overlap, 10.0f);
    EXPECT_LT(layout->length, 1e30f);
    EXPECT_EQ(layout->parts.front().glyph, kBottom);
    EXPECT_EQ(layout->parts.back().glyph, kTop);
}

// STIX Two Math, as fontTools reads it: the integral's assembly is U+2321, the extender integral.x and
// U+2320 with an italics correction of 80 units; its largest variant is 2347 units tall.
TEST(GrownSign, AnIntegralBeyondItsVariantsIsAssembledWithTheAssemblysItalicCorrection) {
    const MathFont stix(faces().stix);
    const std::uint16_t integral = *stix.real_glyph(0x222B);
    const GrownSign variant = grow_sign(stix, integral, 10.0f, 23.0f);
    EXPECT_FALSE(variant.assembled());
    EXPECT_NE(variant.glyph, integral);

    const GrownSign sign = grow_sign(stix, integral, 10.0f, 60.0f);
    ASSERT_TRUE(sign.assembled());
    EXPECT_FLOAT_EQ(sign.italic, 80.0f * 10.0f / 1000.0f);
    EXPECT_EQ(sign.parts.front().glyph, *stix.real_glyph(0x2321));
    EXPECT_EQ(sign.parts.back().glyph, *stix.real_glyph(0x2320));
    EXPECT_GT(sign.parts.size(), 2u);
    EXPECT_FLOAT_EQ(sign.bottom, 0.0f);
    // The ink of each part is one unit shorter than its advance: the assembly's ink falls short by that.
    EXPECT_NEAR(sign.top, 60.0f, 0.011f);

    // Without a target the base glyph stays, as for a large operator in text style.
    const GrownSign base = grow_sign(stix, integral, 10.0f, std::nullopt);
    EXPECT_TRUE(base.is_base());
}

// Contours of a path: each one's vertical span (y down) and twice its signed area over its points.
struct Contour {
    double top, bottom, area;
};
std::vector<Contour> contours_of(const quenlark_core::BezierPath& path) {
    std::vector<Contour> out;
    std::vector<quenlark_core::Point> points;
    const auto finish = [&] {
        if (points.empty()) return;
        Contour c{INFINITY, -INFINITY, 0.0};
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto a = points[i];
            const auto b = points[(i + 1) % points.size()];
            c.top = std::fmin(c.top, a.y);
            c.bottom = std::fmax(c.bottom, a.y);
            c.area += a.x * b.y - b.x * a.y;
        }
        out.push_back(c);
        points.clear();
    };
    for (const auto& e : path.elements) {
        if (e.verb == quenlark_core::PathVerb::MoveTo) finish();
        for (std::size_t k = 0; k < quenlark_core::point_count(e.verb); ++k) points.push_back(e.pts[k]);
    }
    finish();
    return out;
}

// The STIX integral's extender is an upright bar: its copies are one bar over the whole run, between the
// two ends, all in one outline turning one way and spanning the sign's ink.
TEST(GrownSign, AnAssemblyIsOneOutlineWithItsBarCopiesStretchedIntoOneBar) {
    const MathFont stix(faces().stix);
    const std::uint16_t integral = *stix.real_glyph(0x222B);
    const GrownSign sign = grow_sign(stix, integral, 10.0f, 200.0f);
    ASSERT_TRUE(sign.assembled());
    ASSERT_GT(sign.parts.size(), 10u);
    const auto outline = sign_outline(sign, 10.0f, 3.0, 50.0);

    std::size_t end_contours = 0;
    for (const std::uint16_t end : {sign.parts.front().glyph, sign.parts.back().glyph}) {
        Outliner pen;
        stix.outline(end, pen);
        end_contours += contours_of(pen.path).size();
    }
    const auto contours = contours_of(outline);
    EXPECT_EQ(contours.size(), end_contours + 1);
    for (const Contour& c : contours) EXPECT_EQ(c.area > 0.0, contours.front().area > 0.0);
    double top = INFINITY;
    double bottom = -INFINITY;
    for (const Contour& c : contours) {
        top = std::fmin(top, c.top);
        bottom = std::fmax(bottom, c.bottom);
    }
    EXPECT_NEAR(top, 50.0 - double{sign.top}, 1e-4);
    EXPECT_NEAR(bottom, 50.0 - double{sign.bottom}, 1e-4);
}

// A radical's rule joins the sign's outline turning its way, whichever way the font's contours turn.
TEST(GrownSign, ARectangleJoinsAnOutlineTurningItsWay) {
    for (const bool reversed : {false, true}) {
        quenlark_core::BezierPath path;
        const double y0 = reversed ? 1.0 : 0.0;
        const double y1 = reversed ? 0.0 : 1.0;
        path.move_to({0.0, y0});
        path.line_to({1.0, y0});
        path.line_to({1.0, y1});
        path.line_to({0.0, y1});
        path.close();
        append_rect_turning_with(path, 0.5f, 0.25f, 3.0f, 0.75f);
        const auto contours = contours_of(path);
        ASSERT_EQ(contours.size(), 2u);
        EXPECT_EQ(contours[0].area > 0.0, !reversed);
        EXPECT_EQ(contours[1].area > 0.0, contours[0].area > 0.0);
        EXPECT_EQ(contours[1].top, 0.25);
        EXPECT_EQ(contours[1].bottom, 0.75);
    }
}

}  // namespace

/*
 * Checks css_best_match, which returns the index of the face that best matches wanted weight,
 * stretch and style, in the CSS font-matching order. Stretch is decided first, then style, then
 * weight. Ties go to the face added first, and an empty candidate list gives no index.
 */
#include "fonts/css_match.h"

#include <gtest/gtest.h>

#include <vector>

using quenlark::fonts::css_best_match;
using quenlark::fonts::FaceTraits;
using quenlark::fonts::FontStyle;

namespace {

// Short names keep the table rows readable; a FaceTraits is written as {weight, stretch, style},
// with stretch 5 as normal width.
constexpr FontStyle N = FontStyle::Normal;
constexpr FontStyle I = FontStyle::Italic;
constexpr FontStyle O = FontStyle::Oblique;

// expected is an index into faces, so reordering a row's faces changes its answer.
struct MatchCase {
    const char* name;
    std::vector<FaceTraits> faces;  // in the order they were added
    FaceTraits wanted;
    std::size_t expected;
};

class CssMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(CssMatch, PicksTheSpecifiedFace) {
    const MatchCase& c = GetParam();
    const auto got = css_best_match(c.faces, c.wanted);
    // Asserting first stops the test before dereferencing an empty result.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected);
}

// For example, "bold_takes_nearest_bolder" wants 700 among 400, 900 and 800: heavier weights are
// tried first, nearest first, so 800 at index 2 wins. "regular_tries_500_first" wants 400 and
// takes 500 before the lighter 300.
INSTANTIATE_TEST_SUITE_P(
    Table, CssMatch,
    ::testing::Values(
        MatchCase{"exact", {{400, 5, N}, {700, 5, N}, {400, 5, I}, {700, 5, I}}, {700, 5, I}, 3},
        MatchCase{"first_added_wins_among_equals", {{400, 5, N}, {400, 5, N}}, {400, 5, N}, 0},
        MatchCase{"italic_falls_back_to_oblique", {{400, 5, N}, {400, 5, O}}, {400, 5, I}, 1},
        MatchCase{"italic_falls_back_to_upright", {{400, 5, N}, {700, 5, N}}, {400, 5, I}, 0},
        MatchCase{"upright_prefers_oblique_over_italic", {{400, 5, I}, {400, 5, O}}, {400, 5, N}, 1},
        MatchCase{"oblique_prefers_italic_over_upright", {{400, 5, N}, {400, 5, I}}, {400, 5, O}, 1},
        // Style is decided before weight: an italic of the wrong weight beats an upright of the right one.
        MatchCase{"style_before_weight", {{700, 5, N}, {400, 5, I}}, {700, 5, I}, 1},
        // Stretch is decided before style.
        MatchCase{"stretch_before_style", {{400, 3, I}, {400, 5, N}}, {400, 5, I}, 1},
        MatchCase{"normal_stretch_looks_narrower_first", {{400, 7, N}, {400, 4, N}}, {400, 5, N}, 1},
        MatchCase{"narrower_picks_nearest_narrower", {{400, 1, N}, {400, 3, N}, {400, 6, N}}, {400, 5, N}, 1},
        MatchCase{"wide_looks_wider_first", {{400, 5, N}, {400, 8, N}}, {400, 6, N}, 1},
        MatchCase{"wide_falls_back_to_narrower", {{400, 5, N}, {400, 3, N}}, {400, 7, N}, 0},
        MatchCase{"bold_takes_nearest_bolder", {{400, 5, N}, {900, 5, N}, {800, 5, N}}, {700, 5, N}, 2},
        MatchCase{"bold_falls_back_to_lighter", {{300, 5, N}, {500, 5, N}}, {700, 5, N}, 1},
        MatchCase{"regular_tries_500_first", {{300, 5, N}, {500, 5, N}}, {400, 5, N}, 1},
        MatchCase{"regular_then_lighter_before_bolder", {{300, 5, N}, {600, 5, N}}, {400, 5, N}, 0},
        MatchCase{"regular_bolder_when_nothing_lighter", {{900, 5, N}, {600, 5, N}}, {400, 5, N}, 1},
        MatchCase{"medium_tries_400_first", {{300, 5, N}, {400, 5, N}, {600, 5, N}}, {500, 5, N}, 1},
        MatchCase{"light_looks_lighter_first", {{100, 5, N}, {250, 5, N}, {350, 5, N}}, {300, 5, N}, 1},
        MatchCase{"only_bold_face_answers_regular", {{700, 5, N}}, {400, 5, N}, 0}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

// An empty face list yields nullopt, not index 0.
TEST(CssMatchEmpty, NoCandidatesNoMatch) { EXPECT_FALSE(css_best_match({}, FaceTraits{}).has_value()); }

}  // namespace

/*
 * Covers number formatting and axis layout helpers. format_fixed prints a double's exact binary
 * value in fixed notation, rounding ties to even. nice_step, label_decimals and nice_ticks choose
 * the tick spacing, the label digits and the tick list. solve::tracks splits a length into tracks
 * separated by gaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/format_number.h"
#include "layout/solve.h"
#include "layout/ticks.h"

namespace {

using quenlark::format_fixed;
using namespace quenlark_layout;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatFixed, RoundsTheExactBinaryValueTiesToEven) {
    // 0.125 is exact in binary, so it is a true tie and goes to the even digit 2; 0.375 likewise
    // goes to 8.
    EXPECT_EQ(format_fixed(0.125, 2), "0.12");
    EXPECT_EQ(format_fixed(0.375, 2), "0.38");
    EXPECT_EQ(format_fixed(2.675, 2), "2.67");  // 2.67499999... in binary
    EXPECT_EQ(format_fixed(0.5, 0), "0");
    EXPECT_EQ(format_fixed(1.5, 0), "2");
    EXPECT_EQ(format_fixed(-2.5, 0), "-2");
    // 1e22 is exactly representable, so all of its integer digits print.
    EXPECT_EQ(format_fixed(1e22, 1), "10000000000000000000000.0");
}

TEST(FormatFixed, SpecialValuesAndNegativeZero) {
    EXPECT_EQ(format_fixed(kNaN, 2), "NaN");
    EXPECT_EQ(format_fixed(kInf, 2), "inf");
    EXPECT_EQ(format_fixed(-kInf, 0), "-inf");
    // The minus sign is kept for negative zero and for values that round to zero.
    EXPECT_EQ(format_fixed(-0.0, 2), "-0.00");
    EXPECT_EQ(format_fixed(-0.001, 2), "-0.00");
}

TEST(FormatFixed, ExtremeMagnitudesNeverUseExponents) {
    const std::string largest = format_fixed(-std::numeric_limits<double>::max(), 17);
    // The length is one sign character, 309 integer digits, a point and 17 decimals.
    EXPECT_EQ(largest.size(), 1 + 309 + 1 + 17u);
    EXPECT_EQ(largest.substr(0, 5), "-1797");
    const std::string tiniest = format_fixed(5e-324, 400);
    EXPECT_EQ(tiniest.size(), 402u);
    // The smallest subnormal's exact value begins 4.94 × 10^-324, so 323 zeros precede "494".
    EXPECT_EQ(tiniest.substr(0, 328), "0." + std::string(323, '0') + "494");
}

TEST(NiceStep, FirstFittingMultipleOfTheDecade) {
    EXPECT_DOUBLE_EQ(ticks::nice_step(1.0, 7.0), 0.2);
    EXPECT_DOUBLE_EQ(ticks::nice_step(1.0, 5.0), 0.25);
    // 100 / 7 ≈ 14.3, and the first fitting multiple of the decade 10 is 20; an infinite or zero
    // span gives 1.
    EXPECT_DOUBLE_EQ(ticks::nice_step(100.0, 7.0), 20.0);
    EXPECT_EQ(ticks::nice_step(kInf, 7.0), 1.0);
    EXPECT_EQ(ticks::nice_step(0.0, 7.0), 1.0);
}

TEST(LabelDecimals, DigitsTheStepNeeds) {
    // 0.25 needs two decimals and 5e-5 needs five; tiny steps are capped at 17, and zero or NaN
    // give 0.
    EXPECT_EQ(ticks::label_decimals(0.25), 2);
    EXPECT_EQ(ticks::label_decimals(20.0), 0);
    EXPECT_EQ(ticks::label_decimals(5e-5), 5);
    EXPECT_EQ(ticks::label_decimals(1e-20), 17);
    EXPECT_EQ(ticks::label_decimals(0.0), 0);
    EXPECT_EQ(ticks::label_decimals(kNaN), 0);
}

TEST(NiceTicks, NarrowIntervalEndsWithItsBounds) {
    // The upper bound is one ulp above 1, too narrow for any inner tick, so the ticks are the two
    // bounds.
    const double hi = std::nextafter(1.0, 2.0);
    const auto t = ticks::nice_ticks(1.0, hi, 7);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].value, 1.0);
    EXPECT_EQ(t[1].value, hi);
}

TEST(NiceTicks, CollapsedCleaningGivesDistinctTicks) {
    // Multiples of 2e-6 near 1e6, cleaned to 12 significant digits, fall on 1e6 and 1e6 + 1e-5 only.
    const auto t = ticks::nice_ticks(1e6, 1e6 + 1e-5, 6);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].value, 1e6);
    EXPECT_EQ(t[0].label, "1000000.000000");
    EXPECT_EQ(t[1].value, 1000000.00001);
    EXPECT_EQ(t[1].label, "1000000.000010");
}

TEST(NiceTicks, TicksSharingALabelLeaveTheOneNearestIt) {
    // Seventeen decimals show every multiple of 1e-300 as zero; 0.0 itself carries that label best.
    const auto t = ticks::nice_ticks(-3e-300, 3e-300, 7);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].value, 0.0);
    EXPECT_EQ(t[0].label, "0.00000000000000000");
}

TEST(NiceTicks, BudgetIsBounded) {
    // A huge requested count is clamped to kMaxTickBudget; the lower bound is loose because the
    // step is rounded to a nice value.
    const auto t = ticks::nice_ticks(0.0, 1.0, std::numeric_limits<std::uint32_t>::max());
    EXPECT_LE(t.size(), ticks::kMaxTickBudget + 1);
    EXPECT_GE(t.size(), ticks::kMaxTickBudget / 4);
}

TEST(Tracks, RatiosGapsAndFallbacks) {
    // 410 minus one gap of 10 leaves 400, split 1:3 into 100 and 300; the second track starts at
    // 100 + 10.
    const auto t = solve::tracks(2, std::vector<double>{1.0, 3.0}, 410.0, 10.0);
    EXPECT_EQ(t.size, (std::vector<double>{100.0, 300.0}));
    EXPECT_EQ(t.offset, (std::vector<double>{0.0, 110.0}));
    // A count of zero yields one track of the whole length, ignoring the ratios.
    const auto equal = solve::tracks(0, std::vector<double>{1.0, 3.0}, 50.0, 10.0);
    EXPECT_EQ(equal.size, (std::vector<double>{50.0}));
    // With a NaN gap and no ratios, the three tracks come out zero wide.
    const auto squeezed = solve::tracks(3, std::nullopt, 10.0, kNaN);
    EXPECT_EQ(squeezed.size, (std::vector<double>{0.0, 0.0, 0.0}));
}

}  // namespace

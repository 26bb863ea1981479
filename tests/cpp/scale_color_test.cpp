/*
 * Checks ScaleFn name parsing and evaluation, the strict decimal parser, ColorMapper and
 * lut_index. ColorMapper turns values into entries of a 256-colour RGBA table through a scale and
 * limits. A table whose red byte equals the entry index lets each test read the chosen entry
 * straight from the returned colour. The per-value map is checked against the bulk entries and
 * place calls, and all three are checked bit for bit against the quenlark_test reference rule.
 * Further cases cover short tables, which raise InternalError only when a missing byte is read,
 * the packed colour array, and the round-half-away rounding of lut_index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/numeric.h"
#include "core/lut_index.h"
#include "data/color_mapper.h"
#include "data/scale_fn.h"
#include "color_rule.h"
#include "param_names.h"

using quenlark::data::ColorMapper;
using quenlark::data::parse_decimal;
using quenlark::data::ScaleFn;
using Kind = ScaleFn::Kind;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// linthresh is only compared when the parsed kind is SymLog.
struct NameCase {
    const char* name;
    Kind kind;
    double linthresh;
};

class ScaleNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ScaleNames, Parse) {
    const ScaleFn s = ScaleFn::parse(GetParam().name);
    EXPECT_EQ(s.kind, GetParam().kind) << GetParam().name;
    if (s.kind == Kind::SymLog) {
        EXPECT_EQ(s.linthresh, GetParam().linthresh) << GetParam().name;
    }
}

// Only the exact lowercase names are recognised, and anything else, including log:2, case variants
// and the empty string, gives Linear; a symlog suffix must be a positive finite strict decimal,
// else the threshold stays 1, so -1, 0, inf, NaN, padded text, hex, 1e400 (overflow) and 2:3 all
// give 1 while the subnormal 4.9e-324 is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, ScaleNames,
    ::testing::Values(NameCase{"linear", Kind::Linear, 1}, NameCase{"log", Kind::Log, 1},
                      NameCase{"logit", Kind::Logit, 1}, NameCase{"symlog", Kind::SymLog, 1},
                      NameCase{"symlog:0.5", Kind::SymLog, 0.5}, NameCase{"symlog:-1", Kind::SymLog, 1},
                      NameCase{"symlog:0", Kind::SymLog, 1}, NameCase{"symlog:abc", Kind::SymLog, 1},
                      NameCase{"symlog:inf", Kind::SymLog, 1}, NameCase{"symlog:NaN", Kind::SymLog, 1},
                      NameCase{"symlog: 2", Kind::SymLog, 1}, NameCase{"symlog:2 ", Kind::SymLog, 1},
                      NameCase{"symlog:0x10", Kind::SymLog, 1}, NameCase{"symlog:", Kind::SymLog, 1},
                      NameCase{"symlog:1e400", Kind::SymLog, 1}, NameCase{"symlog:+2.5e1", Kind::SymLog, 25},
                      NameCase{"symlog:.5", Kind::SymLog, 0.5}, NameCase{"symlog:3.", Kind::SymLog, 3},
                      NameCase{"symlog:1E-2", Kind::SymLog, 0.01}, NameCase{"symlog:4.9e-324", Kind::SymLog, 4.9e-324},
                      NameCase{"symlog:2:3", Kind::SymLog, 1}, NameCase{"log:2", Kind::Linear, 1},
                      NameCase{"Log", Kind::Linear, 1}, NameCase{"SYMLOG:2", Kind::Linear, 1},
                      NameCase{"", Kind::Linear, 1}, NameCase{"sqrt", Kind::Linear, 1}),
    [](const auto& info) { return quenlark_test::name_from_text(info.param.name); });

TEST(ParseDecimal, StrictGrammar) {
    // Rejects signs or a point without digits, an exponent without digits, repeated points,
    // surrounding spaces, hex floats, digit separators and non-ASCII text.
    for (const char* bad : {"", "+", "-", ".", "e5", "1e", "1e+", "1.5.2", " 1", "1 ", "0x1p3", "1_0", "١"})
        EXPECT_FALSE(parse_decimal(bad)) << bad;
    EXPECT_EQ(parse_decimal("-0.25"), -0.25);
    EXPECT_EQ(parse_decimal("0.1"), 0.1);  // correctly rounded
    EXPECT_EQ(parse_decimal("1e-2"), 0.01);
}

TEST(ScaleApply, LogAndLogitDomains) {
    const ScaleFn log = ScaleFn::parse("log"), logit = ScaleFn::parse("logit");
    // log is base 10 and only defined above zero; logit is log10(x / (1 - x)), so 0.9 gives log10
    // 9 and anything outside the open interval (0, 1) gives NaN.
    EXPECT_EQ(log(1000.0), 3.0);
    for (double x : {0.0, -1.0, kNaN}) EXPECT_TRUE(std::isnan(log(x))) << x;
    EXPECT_NEAR(logit(0.9), std::log10(9.0), 1e-15);
    for (double x : {0.0, 1.0, -0.5, 2.0, kNaN}) EXPECT_TRUE(std::isnan(logit(x))) << x;
    EXPECT_EQ(ScaleFn::parse("linear")(-kInf), -kInf);
}

// With threshold 1, values inside the threshold scale by 1 / 0.9 = 1.1111111111111112, and beyond
// it the result is threshold * (log10(|x| / threshold) + 1 / 0.9) with the sign of x, so 10 gives
// 1 + 1.111...
TEST(ScaleApply, SymLogValues) {
    const ScaleFn s = ScaleFn::parse("symlog");
    EXPECT_EQ(s(0.5), 0.5 * 1.1111111111111112);
    EXPECT_EQ(s(1.0), 1.1111111111111112);
    EXPECT_EQ(s(10.0), 1.0 + 1.1111111111111112);
    EXPECT_EQ(s(-10.0), -(1.0 + 1.1111111111111112));
    EXPECT_TRUE(std::isnan(s(kNaN)));
    const ScaleFn half = ScaleFn::parse("symlog:0.5");
    for (double x : {-300.0, -0.7, 0.9, 42.0}) {
        const double expected = std::copysign(0.5 * (std::log10(std::fabs(x) / 0.5) + 1 / 0.9), x);
        EXPECT_NEAR(half(x), expected, 1e-12) << x;
    }
}

// Red is the entry index and alpha is 200 in every entry, so r names the entry and a shows a table
// colour was used.
std::vector<std::uint8_t> index_lut() {
    std::vector<std::uint8_t> lut(1024);
    for (int i = 0; i < 256; ++i) {
        lut[4 * i] = std::uint8_t(i);
        lut[4 * i + 1] = 1;
        lut[4 * i + 2] = 2;
        lut[4 * i + 3] = 200;
    }
    return lut;
}

struct MapCase {
    const char* norm;
    double vmin, vmax, v;
    // The no-colour marker -1 stands for map returning an empty optional.
    int entry;  // -1: no colour
};

class ColorMapperEdges : public ::testing::TestWithParam<MapCase> {};

TEST_P(ColorMapperEdges, Entry) {
    const auto lut = index_lut();
    const MapCase& c = GetParam();
    const auto m = ColorMapper(lut, c.norm, c.vmin, c.vmax).map(c.v);
    if (c.entry < 0) {
        EXPECT_FALSE(m);
    } else {
        ASSERT_TRUE(m);
        EXPECT_EQ(m->color.r, c.entry);
        EXPECT_EQ(m->color.a, 200);
    }
}

// Worked cases: 0.5 on 0..1 gives 127.5, rounded away from zero to 128; log 10 on 1..100 sits
// halfway; out-of-range values clamp to 0 or 255; NaN, infinity and log of non-positive values
// give no colour; for 3..1, 3.25 gives 0.25 * 255 = 63.75, so 64, and an unknown name maps like
// linear.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorMapperEdges,
    ::testing::Values(MapCase{"linear", 0, 1, 0, 0}, MapCase{"linear", 0, 1, 1, 255},
                      MapCase{"linear", 0, 1, 0.5, 128}, MapCase{"linear", 0, 1, -5, 0},
                      MapCase{"linear", 0, 1, 7, 255}, MapCase{"linear", 0, 1, kNaN, -1},
                      MapCase{"linear", 0, 1, kInf, -1}, MapCase{"log", 1, 100, 10, 128},
                      MapCase{"log", 1, 100, 0, -1}, MapCase{"log", 1, 100, -3, -1},
                      // vmin = vmax and vmin > vmax: span 1, position S(v) - S(vmin) clamped.
                      MapCase{"linear", 2, 2, 2.5, 128}, MapCase{"linear", 3, 1, 3.25, 64},
                      MapCase{"linear", 3, 1, 2, 0}, MapCase{"whatever", 0, 10, 5, 128}),
    [](const auto& info) {
        using quenlark_test::name_from_number;
        const MapCase& c = info.param;
        return std::string(c.norm) + "_" + name_from_number(c.vmin) + "_to_" + name_from_number(c.vmax) + "_at_" +
               name_from_number(c.v);
    });

TEST(ColorMapper, PositionAndSpan) {
    const auto lut = index_lut();
    const ColorMapper m(lut, "linear", 0, 4);
    // 1 on 0..4 sits at t = 0.25; a NaN vmax or a log vmin outside its domain leaves a span of 1.
    EXPECT_EQ(m.map(1.0)->t, 0.25f);
    EXPECT_EQ(m.span(), 4.0);
    EXPECT_EQ(ColorMapper(lut, "linear", 1, kNaN).span(), 1.0);
    EXPECT_EQ(ColorMapper(lut, "log", -1, 10).span(), 1.0);
}

TEST(ColorMapper, ShortTableFailsOnlyWhenAnEntryPastItsEndIsRead) {
    // With limits 0..255 each integer v maps to entry v, so the byte read starts at 4 * v.
    std::vector<std::uint8_t> lut(10, 3);  // entries 0 and 1, and half of entry 2
    const ColorMapper m(lut, "linear", 0, 255);
    EXPECT_EQ(m.map(1)->color.r, 3);
    // NaN maps to no entry and reads nothing, so it cannot fail on a short table.
    EXPECT_FALSE(m.map(kNaN));
    try {
        m.map(2);
        FAIL() << "no error";
    } catch (const quenlark::InternalError& e) {
        // Entry 2 spans bytes 8..11, and the message names byte 10, the first one past the end.
        EXPECT_EQ(std::string(e.what()), "index out of bounds: the len is 10 but the index is 10");
    }
    try {
        m.map(255);
        FAIL() << "no error";
    } catch (const quenlark::InternalError& e) {
        // For entry 255 the whole entry lies past the end, and the message names its first byte, 4
        // * 255 = 1020.
        EXPECT_EQ(std::string(e.what()), "index out of bounds: the len is 10 but the index is 1020");
    }
}


TEST(ColorMapper, EntriesOfManyValuesAreThoseOfMapValueByValue) {
    const auto lut = index_lut();
    std::vector<double> values;
    // Values from -0.3 to 1.3 in steps of 0.001 cross both limits, and the extras add NaN,
    // infinities, signed zeros, extremes and values whose position times 255 lands near a half.
    for (int k = -300; k <= 1300; ++k) values.push_back(k / 1000.0);
    for (double v : {kNaN, kInf, -kInf, 0.0, -0.0, 1e-300, 1e300, 0.5 / 255.0, 254.5 / 255.0}) values.push_back(v);
    for (const char* norm : {"linear", "log", "logit", "symlog", "symlog:0.01"}) {
        const ColorMapper m(lut, norm, 0.001, 0.999);
        std::vector<std::uint16_t> entries(values.size());
        m.entries(values, entries);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto one = m.map(values[i]);
            // A value with no colour must appear in the bulk output as kNoEntry.
            EXPECT_EQ(entries[i], one ? one->color.r : ColorMapper::kNoEntry) << norm << " " << values[i];
        }
    }
}

TEST(ColorMapper, EntriesStopAtTheFirstValuePastAShortTable) {
    // 255.0 is the first value whose entry reaches past byte 1022, so entries for the values
    // before it are already written when the error is raised.
    const std::vector<std::uint8_t> lut(1022, 7);  // entry 255 lacks its last two bytes
    const ColorMapper m(lut, "linear", 0, 255);
    const std::vector<double> values{1.0, kNaN, 254.0, 255.0, 3.0};
    std::vector<std::uint16_t> entries(values.size(), 999);
    try {
        m.entries(values, entries);
        FAIL() << "no error";
    } catch (const quenlark::InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "index out of bounds: the len is 1022 but the index is 1022");
    }
    EXPECT_EQ(entries[0], 1);
    EXPECT_EQ(entries[1], ColorMapper::kNoEntry);
    EXPECT_EQ(entries[2], 254);
}

struct MappingCase {
    const char* norm;
    double vmin, vmax;
    const char* what;
};

class BlockMapping : public ::testing::TestWithParam<MappingCase> {};

// place(), entries() and map() against the rule value by value, bit for bit (the position's NaNs included).
// Each of the first four offsets puts every value in another lane of the four-value steps, and leaves a
// different tail.
TEST_P(BlockMapping, SameBitsAsTheRuleValueByValue) {
    const MappingCase& c = GetParam();
    const auto lut = index_lut();
    const ColorMapper mapper(lut, c.norm, c.vmin, c.vmax);
    const quenlark_test::RuleMapping rule(c.norm, c.vmin, c.vmax);
    std::vector<double> values = quenlark_test::edge_values();
    // Extra values at the entry boundaries are added only for the linear scale, where the
    // reference rule exposes its lower limit and span.
    if (rule.norm.kind == Kind::Linear) {
        const auto edges = quenlark_test::entry_edges(rule.lo, rule.span);
        values.insert(values.end(), edges.begin(), edges.end());
    }
    for (std::size_t offset = 0; offset < 4; ++offset) {
        // Skipping offset values shifts which lane each value falls in and changes the length of
        // the leftover tail.
        const std::span<const double> part(values.data() + offset, values.size() - offset);
        std::vector<float> positions(part.size());
        std::vector<std::uint16_t> placed(part.size()), entries(part.size());
        mapper.place(part, positions, placed);
        mapper.entries(part, entries);
        for (std::size_t i = 0; i < part.size(); ++i) {
            const quenlark_test::RulePlacement want = rule.place(part[i]);
            const auto one = mapper.map(part[i]);
            // Comparing bit patterns makes NaN positions count as equal, which == would not.
            ASSERT_EQ(quenlark_test::bits_of(positions[i]), quenlark_test::bits_of(want.t)) << part[i];
            ASSERT_EQ(placed[i], want.entry) << part[i];
            ASSERT_EQ(entries[i], want.entry) << part[i];
            ASSERT_EQ(one.has_value(), want.entry != ColorMapper::kNoEntry) << part[i];
            if (one) {
                ASSERT_EQ(one->color.r, want.entry) << part[i];
                ASSERT_EQ(quenlark_test::bits_of(one->t), quenlark_test::bits_of(want.t)) << part[i];
            }
        }
    }
}

constexpr double kMax = std::numeric_limits<double>::max();

// The limits include NaN, infinities, a span that overflows a double, signed zeros, a subnormal
// span, limits outside the scale's domain and reversed limits, and each case is named by its scale
// and label.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockMapping,
    ::testing::Values(
        MappingCase{"linear", 0, 1, "unit range"}, MappingCase{"linear", -2, 3, "wider range"},
        MappingCase{"linear", 5, 5, "vmin equal to vmax"}, MappingCase{"linear", 3, -3, "vmin above vmax"},
        MappingCase{"linear", kNaN, 1, "vmin NaN"}, MappingCase{"linear", 0, kNaN, "vmax NaN"},
        MappingCase{"linear", -kInf, 1, "vmin minus infinity"}, MappingCase{"linear", 0, kInf, "vmax infinity"},
        MappingCase{"linear", -kInf, kInf, "both infinite"}, MappingCase{"linear", -kMax, kMax, "span overflows"},
        MappingCase{"linear", -0.0, 0.0, "signed zeros"}, MappingCase{"linear", 1e-310, 3e-310, "subnormal span"},
        MappingCase{"log", 0.01, 100, "four decades"}, MappingCase{"log", 0, 10, "vmin outside the domain"},
        MappingCase{"log", 100, 0.01, "vmin above vmax"}, MappingCase{"log", 1e-300, 1e300, "wide"},
        MappingCase{"logit", 0.001, 0.999, "inside"}, MappingCase{"logit", 0, 1, "limits outside the domain"},
        MappingCase{"symlog", -50, 50, "symmetric"}, MappingCase{"symlog:0.01", -1, 1, "small threshold"},
        MappingCase{"symlog", 5, -5, "vmin above vmax"}, MappingCase{"sqrt", 0, 1, "unknown name"}),
    [](const auto& info) {
        return quenlark_test::name_from_text(info.param.norm) + "_" + quenlark_test::name_from_words(info.param.what);
    });

TEST(ColorMapper, PackedColorsAreTheTableEntriesAndTransparentBeyond) {
    const auto lut = index_lut();
    const auto colors = ColorMapper(lut, "linear", 0, 1).packed_colors();
    // Each packed colour must hold the four table bytes in memory order, and the kNoEntry slot is
    // 0, which is fully transparent.
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(std::memcmp(&colors[i], &lut[4 * i], 4), 0) << i;
    EXPECT_EQ(colors[ColorMapper::kNoEntry], 0u);
    const std::vector<std::uint8_t> short_lut(10, 9);  // two whole entries
    // Only whole entries are copied from a 10-byte table, so two slots hold 0x09090909 and 255
    // slots hold zero, and whole_table is false for it.
    const auto partial = ColorMapper(short_lut, "linear", 0, 1).packed_colors();
    EXPECT_EQ(std::count(partial.begin(), partial.end(), 0x09090909u), 2);
    EXPECT_EQ(std::count(partial.begin(), partial.end(), 0u), 255);
    EXPECT_FALSE(ColorMapper(short_lut, "linear", 0, 1).whole_table());
    EXPECT_TRUE(ColorMapper(lut, "linear", 0, 1).whole_table());
}

// The index rule as written: round(t * 255) in f32, halves away from zero, limited to 0..255, NaN 0.
std::uint32_t index_by_the_rule(float t) {
    // The float product is rounded with std::round, then clamped by saturating_cast and min to
    // 0..255.
    return std::min<std::uint32_t>(quenlark::saturating_cast<std::uint32_t>(std::round(t * 255.0f)), 255);
}

TEST(LutIndex, RoundsHalvesAwayFromZeroAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> probes{nan, inf, -inf, -0.0f, 0.0f, -1e-30f, -0.5f, 1.0f, 1.5f, 1e30f};
    for (int k = 0; k <= 256; ++k) {
        // Starting from (k + 0.5) / 255, six steps down and twelve up give twelve probes per k
        // around the half; k up to 256 also probes past 1, where the index must clamp to 255.
        float t = (static_cast<float>(k) + 0.5f) / 255.0f;  // a product landing on or next to a half
        for (int step = 0; step < 6; ++step) t = std::nextafter(t, 0.0f);
        for (int step = 0; step < 12; ++step, t = std::nextafter(t, 2.0f)) probes.push_back(t);
    }
    int halves = 0;
    for (const float t : probes) {
        EXPECT_EQ(quenlark_core::lut_index(t), index_by_the_rule(t)) << t;
        const float scaled = t * 255.0f;
        // Counts probes whose product is exactly a half, to prove the tie rounding was really
        // exercised.
        halves += scaled - std::floor(scaled) == 0.5f;
    }
    EXPECT_GT(halves, 100);  // the probes do reach exact halves
}

}  // namespace

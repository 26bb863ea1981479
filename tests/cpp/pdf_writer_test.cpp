#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "common/errors.h"
#include "common/format_number.h"
#include "fonts/embedded_fonts.h"
#include "render_pdf/font_characters.h"
#include "render_pdf/glyph_names.h"
#include "render_pdf/glyph_text.h"
#include "render_pdf/pdf_render.h"
#include "text/shape.h"
#include "text/utf8.h"

namespace {

using quenlark::pdf::GlyphRecord;
using quenlark::pdf::PdfPath;
using quenlark_core::BezierPath;
using quenlark_core::Color;
using quenlark_core::FontData;
using quenlark_core::Node;
using quenlark_core::Point;
using quenlark_core::Scene;
using Op = PdfPath::Op;

FontData font_of(std::span<const std::uint8_t> bytes, std::uint32_t index = 0) {
    return FontData{std::make_shared<const quenlark_core::Bytes>(bytes.begin(), bytes.end()), index};
}

std::string file_text(const Scene& scene, bool tagged = false) {
    auto result = quenlark::pdf::scene_to_pdf(scene, tagged, std::nullopt, std::nullopt, 200.0);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
    return std::string(bytes.begin(), bytes.end());
}

// Every stream of the file that inflates, concatenated: the content streams and forms in readable form.
std::string inflated_streams(const std::string& file) {
    std::string out;
    const std::string head = ">>\nstream\n";
    for (std::size_t at = file.find(head); at != std::string::npos; at = file.find(head, at + 1)) {
        const std::size_t begin = at + head.size();
        const std::size_t end = file.find("\nendstream", begin);
        if (end == std::string::npos) break;
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + begin));
        zs.avail_in = static_cast<uInt>(end - begin);
        std::string piece;
        char buf[4096];
        int status;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf);
            zs.avail_out = sizeof buf;
            status = inflate(&zs, Z_NO_FLUSH);
            piece.append(buf, sizeof buf - zs.avail_out);
        } while (status == Z_OK);
        inflateEnd(&zs);
        if (status == Z_STREAM_END) out += piece;
        at = end;
    }
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

Node text_node(const quenlark_core::GlyphRun& run, double x = 10, double y = 20) {
    return Node{quenlark_core::TextNode{x, y, Color{0, 0, 0, 255}, {run}}};
}

BezierPath square(double s) {
    BezierPath p;
    p.move_to({0, 0});
    p.line_to({s, 0});
    p.line_to({s, s});
    p.line_to({0, s});
    p.close();
    return p;
}

// A filled 50-point square.
Node blue_square() {
    quenlark_core::PathNode fill;
    fill.path = square(50);
    fill.fill = Color{0, 0, 255, 255};
    return Node{fill};
}

// ------------------------------------------------------------------------------------------ paths

struct PathCase {
    const char* name;
    BezierPath path;
    std::optional<std::vector<Op>> ops;  // nullopt: no path
    std::vector<float> coords;
};

BezierPath build(std::initializer_list<std::pair<char, std::vector<double>>> steps) {
    BezierPath p;
    for (const auto& [verb, v] : steps) {
        switch (verb) {
            case 'M': p.move_to({v[0], v[1]}); break;
            case 'L': p.line_to({v[0], v[1]}); break;
            case 'Q': p.quad_to({v[0], v[1]}, {v[2], v[3]}); break;
            case 'C': p.curve_to({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}); break;
            default: p.close(); break;
        }
    }
    return p;
}

class ToPdfPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ToPdfPath, Converts) {
    const PathCase& c = GetParam();
    const auto path = quenlark::pdf::to_pdf_path(c.path);
    ASSERT_EQ(path.has_value(), c.ops.has_value());
    if (!path) return;
    EXPECT_EQ(path->ops, *c.ops);
    EXPECT_EQ(path->coords, c.coords);
}

const double kNaN = std::nan("");

INSTANTIATE_TEST_SUITE_P(
    Rules, ToPdfPath,
    ::testing::Values(
        PathCase{"line", build({{'M', {1, 2}}, {'L', {3, 4}}}), std::vector{Op::Move, Op::Line}, {1, 2, 3, 4}},
        PathCase{"move_replaces_move", build({{'M', {1, 2}}, {'M', {5, 6}}, {'L', {3, 4}}}),
                 std::vector{Op::Move, Op::Line}, {5, 6, 3, 4}},
        PathCase{"segment_after_close_reopens_at_last_move",
                 build({{'M', {1, 2}}, {'L', {3, 4}}, {'Z', {}}, {'L', {7, 8}}}),
                 std::vector{Op::Move, Op::Line, Op::Close, Op::Move, Op::Line}, {1, 2, 3, 4, 1, 2, 7, 8}},
        PathCase{"closes_collapse", build({{'M', {1, 2}}, {'L', {3, 4}}, {'Z', {}}, {'Z', {}}}),
                 std::vector{Op::Move, Op::Line, Op::Close}, {1, 2, 3, 4}},
        PathCase{"close_before_any_verb_is_dropped", build({{'Z', {}}, {'M', {1, 2}}, {'L', {3, 4}}}),
                 std::vector{Op::Move, Op::Line}, {1, 2, 3, 4}},
        PathCase{"one_verb_is_no_path", build({{'M', {1, 2}}}), std::nullopt, {}},
        PathCase{"two_moves_are_one_verb", build({{'M', {1, 2}}, {'M', {3, 4}}}), std::nullopt, {}},
        PathCase{"empty", BezierPath{}, std::nullopt, {}},
        PathCase{"nan_coordinate", build({{'M', {1, 2}}, {'L', {kNaN, 4}}}), std::nullopt, {}},
        PathCase{"overflows_single_precision", build({{'M', {1, 2}}, {'L', {1e39, 4}}}), std::nullopt, {}},
        PathCase{"width_overflows_single_precision", build({{'M', {-3e38, 2}}, {'L', {3e38, 4}}}), std::nullopt,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToPdfPath, QuadraticBecomesTheEquivalentCubic) {
    const auto path = quenlark::pdf::to_pdf_path(build({{'M', {0, 0}}, {'Q', {3, 6, 6, 0}}}));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->ops, (std::vector{Op::Move, Op::Cubic}));
    const std::vector<float> expected{0, 0, 2, 4, 4, 4, 6, 0};
    ASSERT_EQ(path->coords.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(path->coords[i], expected[i], 1e-6) << i;
    EXPECT_EQ(path->x1, 6.0f);
    EXPECT_EQ(path->y1, 4.0f);
}

// ------------------------------------------------------------------------------------- strokes

TEST(ToPdfStroke, CopiesTheFields) {
    quenlark_core::Stroke s;
    s.width = 2.5;
    s.color = {10, 20, 30, 51};
    s.cap = quenlark_core::LineCap::Square;
    s.join = quenlark_core::LineJoin::Bevel;
    s.dash = std::vector<float>{3.0f, 1.5f};
    const auto p = quenlark::pdf::to_pdf_stroke(s);
    EXPECT_EQ(p.paint.r, 10);
    EXPECT_EQ(p.paint.g, 20);
    EXPECT_EQ(p.paint.b, 30);
    EXPECT_EQ(p.width, 2.5f);
    EXPECT_EQ(p.miter_limit, 10.0f);
    EXPECT_EQ(p.cap, 2);
    EXPECT_EQ(p.join, 2);
    EXPECT_EQ(p.opacity, 51 / 255.0f);
    ASSERT_TRUE(p.dash);
    EXPECT_EQ(*p.dash, (std::vector<float>{3.0f, 1.5f}));
    EXPECT_EQ(p.dash_phase, 0.0f);
    s.dash.reset();
    EXPECT_FALSE(quenlark::pdf::to_pdf_stroke(s).dash);
}

// -------------------------------------------------------------------------------- glyph records

quenlark_core::GlyphRun hand_run(std::string text, std::vector<std::uint32_t> clusters) {
    quenlark_core::GlyphRun run;
    run.text = std::move(text);
    run.size = 10.0f;
    float x = 0;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        run.glyphs.push_back({x + 1.0f, -2.0f, 5.0f, clusters[i], static_cast<std::uint16_t>(i + 1)});
        x += 5.0f;
    }
    return run;
}

TEST(GlyphRecords, RangesOffsetsAndAdvances) {
    const auto records = quenlark::pdf::glyph_records(hand_run("abcd", {0, 1, 1, 3}));
    ASSERT_EQ(records.size(), 4u);
    const std::vector<std::pair<std::size_t, std::size_t>> ranges{{0, 1}, {1, 1}, {1, 3}, {3, 4}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].text_start, ranges[i].first) << i;
        EXPECT_EQ(records[i].text_end, ranges[i].second) << i;
        EXPECT_EQ(records[i].x_advance, 0.5f);
        EXPECT_EQ(records[i].x_offset, 0.1f);  // x - pen = 1 point
        EXPECT_EQ(records[i].y_offset, 0.2f);  // raised by 2 points
        EXPECT_EQ(records[i].y_advance, 0.0f);
    }
}

TEST(GlyphRecords, RightToLeftGivesTheTextToTheLastGlyph) {
    const auto records = quenlark::pdf::glyph_records(hand_run("abcdefgh", {6, 4, 2, 0}));
    const std::vector<std::pair<std::size_t, std::size_t>> ranges{{6, 6}, {4, 4}, {2, 2}, {0, 8}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(records[i].text_start, ranges[i].first) << i;
        EXPECT_EQ(records[i].text_end, ranges[i].second) << i;
    }
}

TEST(GlyphRecords, EndIsLoweredToTheTextLength) {
    const auto records = quenlark::pdf::glyph_records(hand_run("ab", {0, 5}));
    EXPECT_EQ(records[0].text_end, 2u);
    EXPECT_EQ(records[1].text_start, 5u);
    EXPECT_EQ(records[1].text_end, 2u);
}

TEST(GlyphRecords, LigatureCoversBothCharacters) {
    const auto run = quenlark_text::shape_text(font_of(quenlark::fonts::embedded::fira_math()), "fi", 12.0f);
    ASSERT_EQ(run.glyphs.size(), 1u);
    const auto records = quenlark::pdf::glyph_records(run);
    EXPECT_EQ(records[0].text_start, 0u);
    EXPECT_EQ(records[0].text_end, 2u);
}

// ------------------------------------------------------------------------------------ glyph text

struct RunTextCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> starts;  // text start of each glyph, glyphs in visual order
    bool right_to_left;
    std::vector<std::size_t> order;
    std::vector<std::string> clusters;  // in reading order
};

class RunText : public ::testing::TestWithParam<RunTextCase> {};

TEST_P(RunText, GroupsGlyphsIntoClustersInReadingOrder) {
    const RunTextCase& c = GetParam();
    std::vector<GlyphRecord> records;
    for (const std::size_t start : c.starts) records.push_back({1, start, start, 0.5f, 0.0f, 0.0f, 0.0f});
    const auto run = quenlark::pdf::run_text(records, c.text, c.right_to_left);
    EXPECT_EQ(run.order, c.order);
    std::vector<std::string> clusters;
    std::size_t covered = 0;
    for (const auto& cluster : run.clusters) {
        EXPECT_EQ(cluster.first, covered);
        covered = cluster.last;
        clusters.emplace_back(cluster.text);
    }
    EXPECT_EQ(covered, c.starts.size());
    EXPECT_EQ(clusters, c.clusters);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunText,
    ::testing::Values(
        RunTextCase{"OneGlyphPerCharacter", "ab\xC3\xA9", {0, 1, 2}, false, {0, 1, 2}, {"a", "b", "\xC3\xA9"}},
        RunTextCase{"LigatureStandsForItsCharacters", "xfiy", {0, 1, 3}, false, {0, 1, 2}, {"x", "fi", "y"}},
        RunTextCase{"BaseAndMarkAreOneCluster", "e\xCC\x81x", {0, 0, 3}, false, {0, 1, 2}, {"e\xCC\x81", "x"}},
        RunTextCase{"ClusterRunsToTheNextStart", "abcd", {0, 0, 3}, false, {0, 1, 2}, {"abc", "d"}},
        RunTextCase{"GlyphsBeyondTheCharactersStayInTheirCluster", "ab", {0, 0, 0, 1}, false, {0, 1, 2, 3},
                    {"a", "b"}},
        RunTextCase{"RightToLeftReadsFromTheRight", "abcd", {3, 2, 1, 0}, true, {3, 2, 1, 0}, {"a", "b", "c", "d"}},
        RunTextCase{"RightToLeftMarkFollowsItsBase", "ab\xCC\x81" "c", {4, 1, 1, 0}, true, {3, 2, 1, 0},
                    {"a", "b\xCC\x81", "c"}},
        RunTextCase{"StartMetAgainStandsForNothing", "ab", {0, 1, 0}, false, {0, 1, 2}, {"a", "b", ""}},
        RunTextCase{"StartPastTheEndStandsForNothing", "ab", {0, 7}, false, {0, 1}, {"ab", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PassedOverCase {
    const char* name;
    std::vector<std::string> entries;  // in showing order
    std::string text;
    std::optional<std::vector<bool>> passed;
};

class PassedOver : public ::testing::TestWithParam<PassedOverCase> {};

TEST_P(PassedOver, KeepsTheEntriesThatSpellTheText) {
    const PassedOverCase& c = GetParam();
    const std::vector<std::string_view> entries(c.entries.begin(), c.entries.end());
    EXPECT_EQ(quenlark::pdf::passed_over(entries, c.text), c.passed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PassedOver,
    ::testing::Values(
        PassedOverCase{"EntriesSpellTheText", {"a", "\xCC\x81", "b"}, "a\xCC\x81" "b", std::vector{false, false, false}},
        PassedOverCase{"LigatureEntry", {"fi"}, "fi", std::vector{false}},
        // Urdu noon drawn as a body and a dot, both named noon.
        PassedOverCase{"RepeatedLetterIsPassedOver", {"\xD9\x86", "\xD9\x86"}, "\xD9\x86", std::vector{false, true}},
        // Urdu zain drawn as the body of reh and a dot named zain.
        PassedOverCase{"BodyOfAnotherLetterIsPassedOver", {"\xD8\xB1", "\xD8\xB2"}, "\xD8\xB2", std::vector{true, false}},
        PassedOverCase{"EmptyTextPassesEveryGlyphOver", {"x", "y"}, "", std::vector{true, true}},
        // Devanagari vowel sign i shown before its consonant.
        PassedOverCase{"OtherOrderNeedsASpan", {"\xE0\xA4\xBF", "\xE0\xA4\xA8"}, "\xE0\xA4\xA8\xE0\xA4\xBF", std::nullopt},
        PassedOverCase{"MissingGlyphBoxNeedsASpan", {"\xEF\xBF\xBD"}, "\xEE\x80\x81", std::nullopt},
        PassedOverCase{"ShortEntriesNeedASpan", {"f"}, "fi", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------------------------ glyph names

// A face given by tables: its character map, and what it shapes single characters into where that is more
// than their own glyph.
class TableFace final : public quenlark::pdf::FaceCharacters {
public:
    TableFace(std::map<char32_t, std::uint16_t> cmap, std::map<char32_t, std::vector<std::uint16_t>> alone)
        : cmap_(std::move(cmap)), alone_(std::move(alone)) {
        for (const auto& [c, g] : cmap_) by_glyph_[g].push_back(c);
    }
    std::optional<std::uint16_t> glyph_of(char32_t c) override {
        const auto it = cmap_.find(c);
        return it == cmap_.end() ? std::nullopt : std::optional(it->second);
    }
    std::span<const char32_t> characters_of(std::uint16_t glyph) override {
        const auto it = by_glyph_.find(glyph);
        return it == by_glyph_.end() ? std::span<const char32_t>() : std::span<const char32_t>(it->second);
    }
    std::span<const std::uint16_t> glyphs_alone(char32_t c) override {
        auto [it, inserted] = alone_.try_emplace(c);
        if (inserted) it->second = {glyph_of(c).value_or(0)};
        return it->second;
    }
    std::optional<std::vector<std::size_t>> sources(std::span<const std::uint16_t>, std::string_view,
                                                    bool) override {
        return sources_;
    }
    std::optional<std::vector<std::size_t>> sources_;

private:
    std::map<char32_t, std::uint16_t> cmap_;
    std::map<std::uint16_t, std::vector<char32_t>> by_glyph_;
    std::map<char32_t, std::vector<std::uint16_t>> alone_;
};

struct GlyphNamesCase {
    const char* name;
    std::map<char32_t, std::uint16_t> cmap;
    std::map<char32_t, std::vector<std::uint16_t>> alone;
    std::string text;                     // the cluster's characters
    std::vector<std::uint16_t> glyphs;    // in reading order
    std::vector<bool> named;              // empty: none named yet
    std::vector<std::string> names;
    // The byte offset of the first character each glyph was made from, as the shaper tells when it follows
    // characters; nullopt: it does not tell.
    std::optional<std::vector<std::size_t>> sources = std::nullopt;
};

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

class GlyphNames : public ::testing::TestWithParam<GlyphNamesCase> {};

TEST_P(GlyphNames, EachGlyphIsNamedByWhatItDraws) {
    const GlyphNamesCase& c = GetParam();
    TableFace face(c.cmap, c.alone);
    face.sources_ = c.sources;
    const std::vector<bool> named = c.named.empty() ? std::vector<bool>(c.glyphs.size(), false) : c.named;
    EXPECT_EQ(quenlark::pdf::cluster_names(c.glyphs, c.text, named, face), c.names);
}

// Glyph ids below are made up; the characters are those of the scripts each case is about.
INSTANTIATE_TEST_SUITE_P(
    Table, GlyphNames,
    ::testing::Values(
        // Hebrew bet, sheva, dagesh: the shaper puts the dagesh first; each mark keeps its own character.
        GlyphNamesCase{"MarksInAnotherOrderKeepTheirOwnCharacters", {{0x5D1, 10}, {0x5B0, 11}, {0x5BC, 12}}, {},
                       "\xD7\x91\xD6\xB0\xD6\xBC", {10, 12, 11}, {}, {"\xD7\x91", "\xD6\xBC", "\xD6\xB0"}},
        // a, acute, circumflex drawn as a-acute and a circumflex.
        GlyphNamesCase{"PrecomposedGlyphTakesTheLetterAndItsMark", {{U'a', 1}, {0xE1, 2}, {0x302, 3}, {0x301, 4}},
                       {}, "a\xCC\x81\xCC\x82", {2, 3}, {}, {"a\xCC\x81", "\xCC\x82"}},
        // Z, acute, grave below: Z-acute is the first glyph; the mark below comes before in the glyphs.
        GlyphNamesCase{"PrecomposedGlyphForMarksInAnotherOrder", {{0x179, 5}, {0x316, 6}}, {},
                       "Z\xCC\x81\xCC\x96", {5, 6}, {}, {"Z\xCC\x81", "\xCC\x96"}},
        // Angstrom sign, canonically A with ring, drawn with the glyph of A-ring.
        GlyphNamesCase{"GlyphOfACanonicalEquivalent", {{0xC5, 7}}, {}, "\xE2\x84\xAB", {7}, {}, {"\xE2\x84\xAB"}},
        // Tamil ka with vowel sign o, which decomposes into e and aa drawn on either side of ka.
        GlyphNamesCase{"SplitVowelPartsAreNamedByTheirParts", {{0xB95, 20}, {0xBC6, 21}, {0xBBE, 22}}, {},
                       "\xE0\xAE\x95\xE0\xAF\x8A", {21, 20, 22}, {}, {"\xE0\xAF\x86", "\xE0\xAE\x95", "\xE0\xAE\xBE"}},
        // Thai no nu, mai tho, sara am: the face draws sara am as nikhahit and sara aa, the tone mark as a
        // small variant between them.
        GlyphNamesCase{"ThaiSaraAmPartsAreNamedByTheirOwnCharacters",
                       {{0xE19, 30}, {0xE49, 31}, {0xE33, 32}, {0xE4D, 33}, {0xE32, 34}}, {{0xE33, {33, 34}}},
                       "\xE0\xB8\x99\xE0\xB9\x89\xE0\xB8\xB3", {30, 33, 35, 34}, {},
                       {"\xE0\xB8\x99", "\xE0\xB9\x8D", "\xE0\xB9\x89", "\xE0\xB8\xB2"}},
        // Devanagari na with vowel sign i in a variant form drawn before it.
        GlyphNamesCase{"PreBaseVowelVariantKeepsItsCharacter", {{0x928, 40}, {0x93F, 41}}, {},
                       "\xE0\xA4\xA8\xE0\xA4\xBF", {42, 40}, {}, {"\xE0\xA4\xBF", "\xE0\xA4\xA8"}},
        // Devanagari sa with virama drawn as one half form.
        GlyphNamesCase{"LigatureTakesAllItsCharactersInTextOrder", {{0x938, 43}, {0x94D, 44}}, {},
                       "\xE0\xA4\xB8\xE0\xA5\x8D", {45}, {}, {"\xE0\xA4\xB8\xE0\xA5\x8D"}},
        // Arabic meem in its medial form, which the face also maps from the presentation form U+FEE4.
        GlyphNamesCase{"ContextualFormIsNamedByItsLetterNotItsPresentationForm", {{0x645, 50}, {0xFEE4, 51}}, {},
                       "\xD9\x85", {51}, {}, {"\xD9\x85"}},
        // Latin f, i as one ligature glyph, which the face also maps from U+FB01.
        GlyphNamesCase{"LatinLigatureIsNamedByItsLetters", {{U'f', 52}, {U'i', 53}, {0xFB01, 54}}, {}, "fi", {54}, {},
                       {"fi"}},
        // Urdu zain drawn as the body of reh and a dot: the dot names the letter, the body stays reh's.
        GlyphNamesCase{"LetterGoesToTheGlyphThatIsNoCharactersOwn", {{0x631, 60}, {0x632, 61}}, {},
                       "\xD8\xB2", {60, 62}, {}, {"\xD8\xB1", "\xD8\xB2"}},
        GlyphNamesCase{"NamedGlyphTakesNoLetter", {{0x632, 61}}, {}, "\xD8\xB2", {63, 62}, {true, false},
                       {"\xD8\xB2", "\xD8\xB2"}},
        // Latin j with acute drawn with the dotless j, U+0237.
        GlyphNamesCase{"DotlessFormTakesItsLetter", {{U'j', 70}, {0x237, 71}, {0x301, 72}}, {}, "j\xCC\x81",
                       {71, 72}, {}, {"j", "\xCC\x81"}},
        // Devanagari vowel sign i alone, to which the shaper adds a dotted circle.
        GlyphNamesCase{"InsertedGlyphIsNamedByItsOwnCharacter", {{0x93F, 41}, {0x25CC, 80}}, {}, "\xE0\xA4\xBF",
                       {41, 80}, {}, {"\xE0\xA4\xBF", "\xE2\x97\x8C"}},
        // Urdu beh drawn as a body, a spacer and a dot, none of them a character's own glyph.
        GlyphNamesCase{"GlyphsLeftOverAreNamedByTheCluster", {{0x628, 90}}, {}, "\xD8\xA8", {91, 92, 93}, {},
                       {"\xD8\xA8", "\xD8\xA8", "\xD8\xA8"}},
        // ZWJ after a letter, ZWNJ alone on a glyph of its own, a variation selector after an emoji.
        GlyphNamesCase{"IgnorablesNameNothing", {{U'a', 1}}, {}, "a\xE2\x80\x8D", {1}, {}, {"a"}},
        GlyphNamesCase{"IgnorableAloneNamesNothing", {{U' ', 3}}, {}, "\xE2\x80\x8C", {95}, {}, {"\xEF\xBF\xBD"}},
        GlyphNamesCase{"VariationSelectorNamesNothing", {{0x2764, 96}}, {}, "\xE2\x9D\xA4\xEF\xB8\x8F", {97}, {},
                       {"\xE2\x9D\xA4"}},
        // A left bracket in right-to-left text, drawn with the glyph of the right one.
        GlyphNamesCase{"MirroredBracketIsNamedByWhatItDraws", {{U'(', 3}, {U')', 4}}, {}, "(", {4}, {}, {")"}},
        // A private-use character no face covers, drawn as the missing-glyph box.
        GlyphNamesCase{"MissingGlyphBoxIsTheReplacementCharacter", {}, {}, "\xEE\x80\x81", {0}, {},
                       {"\xEF\xBF\xBD"}},
        // 300 Devanagari ka in one cluster drawn as two glyphs of none: too long a name for either; a mark
        // among them keeps its own.
        GlyphNamesCase{"NameLongerThanAnEntryHoldsIsEmpty", {{0x301, 98}}, {},
                       repeated("\xE0\xA4\x95", 300) + "\xCC\x81", {91, 98, 92}, {}, {"", "\xCC\x81", ""}},
        // Khmer sa, coeng ta, coeng ro, vowel ii: the subjoined ta and the ro drawn before sa are no character's
        // own glyphs; each takes the characters it was made from, none takes the whole cluster.
        GlyphNamesCase{"SubjoinedLettersTakeTheCharactersTheyWereMadeFrom",
                       {{0x179F, 0x3B}, {0x17D2, 0x90}, {0x178F, 0x40}, {0x179A, 0x41}, {0x17B8, 0x55}}, {},
                       "\xE1\x9E\x9F\xE1\x9F\x92\xE1\x9E\x8F\xE1\x9F\x92\xE1\x9E\x9A\xE1\x9E\xB8",
                       {0xC4, 0x3B, 0xB4, 0x55}, {},
                       {"\xE1\x9F\x92\xE1\x9E\x9A", "\xE1\x9E\x9F", "\xE1\x9F\x92\xE1\x9E\x8F", "\xE1\x9E\xB8"},
                       std::vector<std::size_t>{9, 0, 3, 15}},
        // Devanagari ta, virama, ra, vowel sign i: the vowel sign in a variant form before the conjunct of ta
        // and ra.
        GlyphNamesCase{"ConjunctAndVowelSignVariantEachTakeTheirOwn",
                       {{0x924, 0x30}, {0x94D, 0x31}, {0x930, 0x32}, {0x93F, 0x33}}, {},
                       "\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0\xE0\xA4\xBF", {0x25F, 0x10D}, {},
                       {"\xE0\xA4\xBF", "\xE0\xA4\xA4\xE0\xA5\x8D\xE0\xA4\xB0"}, std::vector<std::size_t>{9, 0}},
        // Arabic lam, lam, fatha, shadda, superscript alef, heh, kasra: the ligature of lam, lam and heh; the
        // heh, which the shaper counts to the alef's glyph (its own already), joins the ligature's name.
        GlyphNamesCase{"CharacterLeftJoinsTheLigatureNamedHere",
                       {{0x644, 0x100}, {0x647, 0x101}, {0x64E, 0x102}, {0x651, 0x103}, {0x670, 0x577}, {0x650, 0x590}},
                       {}, "\xD9\x84\xD9\x84\xD9\x8E\xD9\x91\xD9\xB0\xD9\x87\xD9\x90", {0x426, 0x58A, 0x577, 0x590},
                       {}, {"\xD9\x84\xD9\x84\xD9\x8E\xD9\x87", "\xD9\x91", "\xD9\xB0", "\xD9\x90"},
                       std::vector<std::size_t>{0, 6, 8, 12}},
        // The same Khmer cluster where the ro glyph was named before: it keeps its name and takes its
        // characters, so the subjoined ta does not take them too.
        GlyphNamesCase{"GlyphNamedBeforeTakesItsCharacters",
                       {{0x179F, 0x3B}, {0x17D2, 0x90}, {0x178F, 0x40}, {0x179A, 0x41}, {0x17B8, 0x55}}, {},
                       "\xE1\x9E\x9F\xE1\x9F\x92\xE1\x9E\x8F\xE1\x9F\x92\xE1\x9E\x9A\xE1\x9E\xB8",
                       {0xC4, 0x3B, 0xB4, 0x55}, {true, false, false, false},
                       {"\xE1\x9F\x92\xE1\x9E\x9A", "\xE1\x9E\x9F", "\xE1\x9F\x92\xE1\x9E\x8F", "\xE1\x9E\xB8"},
                       std::vector<std::size_t>{9, 0, 3, 15}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FontCharacters, ReadsTheCharacterMapBothWaysAndWhatSingleCharactersBecome) {
    quenlark::pdf::FontCharacters face(font_of(quenlark::fonts::embedded::liberation_sans_regular()));
    for (const char32_t c : {U'A', U' ', char32_t{0xE1}, char32_t{0x20AC}}) {
        const auto glyph = face.glyph_of(c);
        ASSERT_TRUE(glyph) << static_cast<unsigned>(c);
        const auto chars = face.characters_of(*glyph);
        EXPECT_EQ(std::vector<char32_t>(chars.begin(), chars.end()), std::vector<char32_t>{c});
        const auto alone = face.glyphs_alone(c);
        EXPECT_EQ(std::vector<std::uint16_t>(alone.begin(), alone.end()), std::vector<std::uint16_t>{*glyph});
    }
    EXPECT_FALSE(face.glyph_of(0x915));  // Devanagari ka: not in the face
    EXPECT_TRUE(face.characters_of(0).empty());
    // The Angstrom sign is not in the face: alone, it is shaped as its canonical equivalent, A with ring.
    EXPECT_FALSE(face.glyph_of(0x212B));
    const auto angstrom = face.glyphs_alone(0x212B);
    EXPECT_EQ(std::vector<std::uint16_t>(angstrom.begin(), angstrom.end()),
              std::vector<std::uint16_t>{*face.glyph_of(0xC5)});
    const auto ka = face.glyphs_alone(0x915);
    EXPECT_EQ(std::vector<std::uint16_t>(ka.begin(), ka.end()), std::vector<std::uint16_t>{0});
}

TEST(FontCharacters, TellsWhatEachGlyphWasMadeFromAndWhichGlyphsCanCarryAJoiner) {
    quenlark::pdf::FontCharacters face(font_of(quenlark::fonts::embedded::liberation_sans_regular()));
    const std::uint16_t a = *face.glyph_of(U'a'), b = *face.glyph_of(U'b');
    EXPECT_EQ(face.sources(std::vector<std::uint16_t>{a, b}, "ab", false), (std::vector<std::size_t>{0, 1}));
    // Right to left, the glyphs in reading order.
    EXPECT_EQ(face.sources(std::vector<std::uint16_t>{a, b}, "ab", true), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(face.sources(std::vector<std::uint16_t>{b, a}, "ab", false), std::nullopt);
    EXPECT_EQ(face.sources(std::vector<std::uint16_t>{a}, "ab", false), std::nullopt);
    // Liberation Sans draws a mark for the joiner: its glyph is no carrier, the empty one of the zero-width
    // space is. A character's own glyph comes first; every carrier draws nothing and stands for no character
    // that draws.
    const auto carriers = face.carriers_of(0x200D);
    ASSERT_FALSE(carriers.empty());
    EXPECT_EQ(std::count(carriers.begin(), carriers.end(), *face.glyph_of(0x200D)), 0);
    EXPECT_EQ(face.carriers_of(0x200B).front(), *face.glyph_of(0x200B));
    for (const std::uint16_t glyph : carriers)
        for (const char32_t c : face.characters_of(glyph)) EXPECT_TRUE(quenlark_text::is_default_ignorable(c));
    EXPECT_EQ(std::count(carriers.begin(), carriers.end(), *face.glyph_of(U' ')), 0);
}

// ------------------------------------------------------------------------------------ documents

TEST(PdfWriter, FontCacheKeysOnTheBuffer) {
    const FontData regular = font_of(quenlark::fonts::embedded::liberation_sans_regular());
    FontData same_buffer_other_index = regular;
    same_buffer_other_index.index = 1;  // never opened: the first font of the buffer serves
    auto run = quenlark_text::shape_text(regular, "ab", 12.0f);
    Scene scene{100, 100, {text_node(run), text_node(run, 10, 60)}};
    run.font = same_buffer_other_index;
    scene.nodes.push_back(text_node(run));
    EXPECT_EQ(count(file_text(scene), "/Subtype /Type0"), 1u);

    scene.nodes.push_back(text_node(quenlark_text::shape_text(
        font_of(quenlark::fonts::embedded::liberation_sans_regular()), "c", 12.0f)));  // same bytes, new buffer
    EXPECT_EQ(count(file_text(scene), "/Subtype /Type0"), 2u);
}

TEST(PdfWriter, InvalidFontDataIsTheInternalError) {
    auto run = quenlark_text::shape_text(font_of(quenlark::fonts::embedded::liberation_sans_regular()), "a", 12.0f);
    run.font = font_of(std::vector<std::uint8_t>(64, 7));
    const Scene scene{100, 100, {text_node(run)}};
    try {
        file_text(scene);
        FAIL() << "no error";
    } catch (const quenlark::InternalError& e) {
        EXPECT_STREQ(e.what(), "invalid font data");
    }
}

TEST(PdfWriter, RunsWithoutGlyphsNeedNoFont) {
    quenlark_core::GlyphRun empty;
    empty.font = font_of(std::vector<std::uint8_t>(64, 7));  // never opened
    const std::string file = file_text(Scene{100, 100, {text_node(empty)}});
    EXPECT_EQ(count(file, "/Type0"), 0u);
}

TEST(PdfWriter, DashedMarkerEdgeStaysDashed) {
    quenlark_core::MarkersNode markers;
    markers.marker = square(4);
    markers.positions = {{10, 10}, {20, 20}};
    quenlark_core::Stroke edge;
    edge.dash = std::vector<float>{3.0f, 2.0f};
    markers.stroke = edge;
    const std::string content = inflated_streams(file_text(Scene{100, 100, {Node{markers}}}));
    EXPECT_EQ(count(content, "[ 3 2 ] 0 d"), 1u);  // once, in the one form
    EXPECT_EQ(count(content, " Do"), 2u);
}

TEST(PdfWriter, SingleVerbClipIsNotApplied) {
    quenlark_core::Group group;
    group.clip = quenlark_core::ClipPath{BezierPath{{{quenlark_core::PathVerb::MoveTo, {Point{1, 1}, {}, {}}}}}};
    group.children.push_back(blue_square());
    const std::string content = inflated_streams(file_text(Scene{100, 100, {Node{group}}}));
    EXPECT_EQ(count(content, "W n"), 0u);
    EXPECT_EQ(count(content, "\nf\n"), 1u);

    group.clip->path = square(10);
    const std::string clipped = inflated_streams(file_text(Scene{100, 100, {Node{group}}}));
    EXPECT_EQ(count(clipped, "W n"), 1u);
}

TEST(PdfWriter, ClipKeepsItsFillRule) {
    quenlark_core::Group group;
    group.clip = quenlark_core::ClipPath{square(10), true};
    group.children.push_back(blue_square());
    const std::string evenodd = inflated_streams(file_text(Scene{100, 100, {Node{group}}}));
    EXPECT_EQ(count(evenodd, "W* n"), 1u);
    EXPECT_EQ(count(evenodd, "W n"), 0u);
    group.clip->evenodd = false;
    const std::string nonzero = inflated_streams(file_text(Scene{100, 100, {Node{group}}}));
    EXPECT_EQ(count(nonzero, "W* n"), 0u);
    EXPECT_EQ(count(nonzero, "W n"), 1u);
}

TEST(PdfWriter, IdentityGroupWritesNoTransformAndNaNOpacityNoGroup) {
    quenlark_core::Group group;
    group.opacity = std::nanf("");
    group.children.push_back(blue_square());
    const std::string file = file_text(Scene{100, 100, {Node{group}}});
    EXPECT_EQ(count(inflated_streams(file), " cm"), 1u);  // only the page's own flip
    EXPECT_EQ(count(file, "/Transparency"), 0u);
    group.opacity = -0.5f;
    const std::string hidden = file_text(Scene{100, 100, {Node{group}}});
    EXPECT_EQ(count(hidden, "/ca 0 /CA 0"), 1u);
}

// ------------------------------------------------------------------------------------ unicode

TEST(PdfWriter, UnicodeMapGivesALigatureAllItsCharacters) {
    const auto run = quenlark_text::shape_text(font_of(quenlark::fonts::embedded::fira_math()), "fine", 12.0f);
    ASSERT_EQ(run.glyphs.size(), 3u);
    const std::string streams = inflated_streams(file_text(Scene{100, 100, {text_node(run)}}));
    char entry[32];
    std::snprintf(entry, sizeof entry, "<%04X> <00660069>\n", run.glyphs[0].glyph_id);
    EXPECT_EQ(count(streams, entry), 1u) << streams;
    EXPECT_EQ(count(streams, "/ActualText"), 0u);
}

TEST(PdfWriter, RightToLeftRunIsShownFromItsRightEnd) {
    // Hebrew alef, bet, gimel shaped right to left: the glyph list runs left to right on the page.
    const auto run = quenlark_text::shape_text(font_of(quenlark::fonts::embedded::liberation_sans_regular()),
                                               "\xD7\x90\xD7\x91\xD7\x92", 12.0f);
    ASSERT_EQ(run.glyphs.size(), 3u);
    ASSERT_EQ(run.glyphs[0].cluster, 4u);
    const std::string content = inflated_streams(file_text(Scene{100, 100, {text_node(run)}}));
    std::vector<std::size_t> at;
    for (const auto& g : run.glyphs) {
        char code[16];
        std::snprintf(code, sizeof code, "<%04X> Tj", g.glyph_id);
        at.push_back(content.find(code));
        ASSERT_NE(at.back(), std::string::npos) << content;
    }
    EXPECT_GT(at[0], at[1]);
    EXPECT_GT(at[1], at[2]);
    EXPECT_EQ(count(content, "/ActualText"), 0u);
}

// The file with every byte of its table `tag` set to zero, the directory unchanged.
std::vector<std::uint8_t> with_zeroed_table(std::span<const std::uint8_t> font, const char* tag) {
    std::vector<std::uint8_t> out(font.begin(), font.end());
    const auto u16 = [&](std::size_t at) { return std::size_t{out[at]} << 8 | out[at + 1]; };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    for (std::size_t i = 0, n = u16(4); i < n; ++i) {
        const std::size_t rec = 12 + 16 * i;
        if (std::equal(tag, tag + 4, out.begin() + static_cast<std::ptrdiff_t>(rec)))
            std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(u32(rec + 8)), u32(rec + 12), 0);
    }
    return out;
}

TEST(PdfWriter, FaceTheSubsetterRefusesIsEmbeddedWhole) {
    // Shaping and outlines do without 'post'; the subsetter refuses a face whose 'post' is zeroed.
    const auto damaged = with_zeroed_table(quenlark::fonts::embedded::liberation_sans_regular(), "post");
    const auto run = quenlark_text::shape_text(font_of(damaged), "ab", 12.0f);
    const std::string file = file_text(Scene{100, 100, {text_node(run)}});
    EXPECT_EQ(count(file, "/Length1 " + std::to_string(damaged.size()) + " "), 1u);
    EXPECT_EQ(count(file, "/BaseFont /LiberationSans "), 2u);  // no subset tag: Type0 and CID font
}



TEST(PdfWriter, TaggingWrapsTheContentOnce) {
    const Scene scene{100, 100, {blue_square(), blue_square()}};
    const std::string file = file_text(scene, true);
    const std::string content = inflated_streams(file);
    EXPECT_EQ(count(content, "BDC"), 1u);
    EXPECT_EQ(count(content, "EMC"), 1u);
    EXPECT_LT(content.find("BDC"), content.find("\nf\n"));
    EXPECT_GT(content.rfind("EMC"), content.rfind("\nf\n"));
    EXPECT_EQ(count(file, "/S /Figure"), 1u);
    EXPECT_EQ(count(file, "/S /Document"), 1u);
}

TEST(PdfWriter, FileStructureOffsetsAreExact) {
    const std::string file = file_text(Scene{640, 480, {}});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(file, m, std::regex("startxref\n(\\d+)\n%%EOF\n$")));
    const std::size_t xref = std::stoul(m[1]);
    ASSERT_EQ(file.compare(xref, 5, "xref\n"), 0);
    // Every in-use entry points at "N 0 obj".
    std::istringstream table(file.substr(xref + 5));
    std::size_t first, n;
    table >> first >> n;
    std::string off, gen, kind;
    table >> off >> gen >> kind;  // the free head
    for (std::size_t i = 1; i < n; ++i) {
        table >> off >> gen >> kind;
        ASSERT_EQ(kind, "n");
        EXPECT_EQ(file.compare(std::stoul(off), std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << i;
    }
}

// ---------------------------------------------------------------------------------- number text

TEST(ShortestPlain, Examples) {
    EXPECT_EQ(quenlark::format_shortest(640.0), "640");
    EXPECT_EQ(quenlark::format_shortest(612.5), "612.5");
    EXPECT_EQ(quenlark::format_shortest(1e-7), "0.0000001");
    EXPECT_EQ(quenlark::format_shortest(-0.0), "-0");
    EXPECT_EQ(quenlark::format_shortest(1e39), "1" + std::string(39, '0'));
    EXPECT_EQ(quenlark::format_shortest(1e-50), "0." + std::string(49, '0') + "1");
    EXPECT_EQ(quenlark::format_shortest(123456.789), "123456.789");
    EXPECT_EQ(quenlark::format_shortest(0.1f), "0.1");
    EXPECT_EQ(quenlark::format_shortest(-2.5e-3), "-0.0025");
}

}  // namespace

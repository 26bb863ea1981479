/*
 * Tests how itemize cuts UTF-8 text into pieces that each carry a bidi embedding level and a
 * HarfBuzz script, and how visual_order turns a list of pieces into left-to-right positions. Each
 * parameterized case gives the expected pieces in text order and the expected visual order as
 * indices into them. The main test walks the returned pieces and checks that they cover the text
 * end to end with no gap or overlap. A separate test feeds visual_order bare levels to check its
 * reordering alone.
 */
#include "text/itemize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_names.h"

namespace {

using quenlark_text::TextPiece;

struct ExpectedPiece {
    std::string text;
    // The level as the cases use it: 0 for a left-to-right line, 1 for Hebrew or Arabic text, 2
    // for digits or Latin text inside it.
    int level;
    hb_script_t script;
};

struct ItemizeCase {
    const char* name;
    std::string text;
    std::vector<ExpectedPiece> pieces;  // logical order
    // Indices into pieces, leftmost first; for "hebrew then latin", {1, 0} puts "world" left of
    // the Hebrew word.
    std::vector<std::size_t> visual;    // left to right
};

// Makes gtest print the case's name rather than the struct's bytes.
void PrintTo(const ItemizeCase& c, std::ostream* os) { *os << c.name; }

const std::string kShalom = "\u05e9\u05dc\u05d5\u05dd";   // Hebrew
const std::string kOlam = "\u05e2\u05d5\u05dc\u05dd";     // Hebrew
const std::string kMarhaba = "\u0645\u0631\u062d\u0628\u0627";  // Arabic
const std::string kAdad = "\u0627\u0644\u0639\u062f\u062f";     // Arabic
const std::string kHindi = "\u0939\u093f\u0928\u094d\u0926\u0940";  // Devanagari

// Neutral characters take the script before them, as the space after the Arabic word in "arabic
// inside latin" does even at level 0; with nothing before them, as in "(123) ", they take the
// first script that follows.
const ItemizeCase kCases[] = {
    {"empty", "", {}, {}},
    {"latin only", "Hello, world", {{"Hello, world", 0, HB_SCRIPT_LATIN}}, {0}},
    {"no script at all", "(1 + 2)", {{"(1 + 2)", 0, HB_SCRIPT_INVALID}}, {0}},
    {"latin then devanagari", "Hello " + kHindi, {{"Hello ", 0, HB_SCRIPT_LATIN}, {kHindi, 0, HB_SCRIPT_DEVANAGARI}},
     {0, 1}},
    {"arabic inside latin",
     "Total " + kMarhaba + " world",
     {{"Total ", 0, HB_SCRIPT_LATIN}, {kMarhaba, 1, HB_SCRIPT_ARABIC}, {" ", 0, HB_SCRIPT_ARABIC},
      {"world", 0, HB_SCRIPT_LATIN}},
     {0, 1, 2, 3}},
    {"pointed hebrew after latin",
     "Hello \u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd",
     {{"Hello ", 0, HB_SCRIPT_LATIN}, {"\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd", 1, HB_SCRIPT_HEBREW}},
     {0, 1}},
    {"arabic with digits", kAdad + " 123", {{kAdad + " ", 1, HB_SCRIPT_ARABIC}, {"123", 2, HB_SCRIPT_ARABIC}},
     {1, 0}},
    {"hebrew then latin", kShalom + " world", {{kShalom + " ", 1, HB_SCRIPT_HEBREW}, {"world", 2, HB_SCRIPT_LATIN}},
     {1, 0}},
    {"latin in brackets inside hebrew",
     kShalom + " (abc) " + kOlam,
     {{kShalom + " (", 1, HB_SCRIPT_HEBREW}, {"abc", 2, HB_SCRIPT_LATIN}, {") " + kOlam, 1, HB_SCRIPT_HEBREW}},
     {2, 1, 0}},
    {"leading digits in brackets take the first script",
     "(123) " + kShalom,
     {{"(", 1, HB_SCRIPT_HEBREW}, {"123", 2, HB_SCRIPT_HEBREW}, {") " + kShalom, 1, HB_SCRIPT_HEBREW}},
     {2, 1, 0}},
    {"paragraph direction from the first strong character",
     "123 " + kShalom + " abc",
     {{"123", 2, HB_SCRIPT_HEBREW}, {" " + kShalom + " ", 1, HB_SCRIPT_HEBREW}, {"abc", 2, HB_SCRIPT_LATIN}},
     {2, 1, 0}},
    {"number after hebrew inside latin",
     "abc " + kShalom + " 123 def",
     {{"abc ", 0, HB_SCRIPT_LATIN}, {kShalom + " ", 1, HB_SCRIPT_HEBREW}, {"123", 2, HB_SCRIPT_HEBREW},
      {" ", 0, HB_SCRIPT_HEBREW}, {"def", 0, HB_SCRIPT_LATIN}},
     {0, 2, 1, 3, 4}},
    {"joiner at the end stays with its word",
     "abc " + kShalom + "\u200d",
     {{"abc ", 0, HB_SCRIPT_LATIN}, {kShalom + "\u200d", 1, HB_SCRIPT_HEBREW}},
     {0, 1}},
    {"non joiner inside an arabic word",
     "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645",
     {{"\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645", 1, HB_SCRIPT_ARABIC}},
     {0}},
    {"embedding raises a latin word",
     "a\u202bb\u202cc",
     {{"a\u202b", 0, HB_SCRIPT_LATIN}, {"b\u202c", 2, HB_SCRIPT_LATIN}, {"c", 0, HB_SCRIPT_LATIN}},
     {0, 1, 2}},
    {"private use character stays with its word", "ab\ue001cd", {{"ab\ue001cd", 0, HB_SCRIPT_LATIN}}, {0}},
    {"malformed byte stays with its word", "ab\xff" "cd", {{"ab\xff" "cd", 0, HB_SCRIPT_LATIN}}, {0}},
};

class Itemize : public ::testing::TestWithParam<ItemizeCase> {};

TEST_P(Itemize, LevelsScriptsAndVisualOrder) {
    const ItemizeCase& c = GetParam();
    const std::vector<TextPiece> pieces = quenlark_text::itemize(c.text);
    // ASSERT stops the test here so the loop below never indexes past the end of c.pieces.
    ASSERT_EQ(pieces.size(), c.pieces.size());
    // The offset where the next piece must start; empty text yields no pieces, so it stays 0 and
    // still equals the text size.
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Adds the piece index to every failure message in this pass.
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].start, at);
        EXPECT_EQ(c.text.substr(pieces[i].start, pieces[i].end - pieces[i].start), c.pieces[i].text);
        EXPECT_EQ(pieces[i].level, c.pieces[i].level);
        EXPECT_EQ(pieces[i].script, c.pieces[i].script);
        at = pieces[i].end;
    }
    EXPECT_EQ(at, c.text.size());
    EXPECT_EQ(quenlark_text::visual_order(pieces), c.visual);
}

INSTANTIATE_TEST_SUITE_P(Pieces, Itemize, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return quenlark_test::name_from_words(info.param.name); });

// Checks visual_order on levels alone, with no text behind the pieces.
TEST(VisualOrder, ReversesEveryLevelDownToTheLowestOdd) {
    // Levels 0 1 2 2 1 3 0: the level-2 pair and the level-3 piece turn within the level-1 stretch, which
    // turns as a whole.
    std::vector<TextPiece> pieces;
    // Start and end stay 0 because only the levels matter to visual_order here.
    for (const int level : {0, 1, 2, 2, 1, 3, 0}) pieces.push_back({0, 0, static_cast<std::uint8_t>(level)});
    // Traced from the highest level down: level 3 turns piece 5 alone; level 2 turns pieces 2 and
    // 3, giving 0 1 3 2 4 5 6; level 1 turns positions 1 to 5, giving 0 5 4 2 3 1 6.
    EXPECT_EQ(quenlark_text::visual_order(pieces), (std::vector<std::size_t>{0, 5, 4, 2, 3, 1, 6}));
    // Even levels alone keep the logical order.
    pieces.clear();
    for (const int level : {0, 2, 4, 2, 0}) pieces.push_back({0, 0, static_cast<std::uint8_t>(level)});
    // With no odd level among the pieces nothing is reversed, although the level-2 stretch 1 to 3
    // would turn if reversal ran from the highest level down to 1.
    EXPECT_EQ(quenlark_text::visual_order(pieces), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

}  // namespace

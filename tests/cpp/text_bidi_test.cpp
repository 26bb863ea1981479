// The bidirectional algorithm where the conformance suites do not reach: paragraph separators inside one
// paragraph, the levels of the characters that rule X9 removes, bracket pairs by canonical equivalence, and
// input that nests controls and brackets as deep as a string can, run on a thread with a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "param_names.h"
#include "text/bidi.h"
#include "text/bidi_class.h"
#include "text/itemize.h"

namespace {

using quenlark_text::bidi_levels;

struct LevelsCase {
    const char* name;
    std::u32string text;
    std::vector<int> levels;
};

void PrintTo(const LevelsCase& c, std::ostream* os) { *os << c.name; }

const LevelsCase kLevelsCases[] = {
    // The text is one paragraph: a line feed ends the embeddings before it, not the paragraph's direction.
    {"text after a line feed keeps the paragraph direction", U"\u05d0\u05d1\nabc", {1, 1, 1, 2, 2, 2}},
    {"a line feed ends an embedding", U"a\u202b\u05d0\nb", {0, 0, 1, 0, 0}},
    {"a line feed ends an isolate", U"a\u2067b\nc\u2069", {0, 0, 2, 0, 0, 0}},
    {"white space before a line feed takes the paragraph level", U"\u05d0 a \nb", {1, 1, 2, 1, 1, 2}},
    // The paragraph's direction comes from its first strong character even after a line feed; an isolate
    // left open ends at the line feed, so the letter after it still counts (P2), but a first-strong isolate
    // looks for its direction before the line feed only (X5c): "!" reads left to right inside it.
    {"the direction comes from a letter after a line feed", U"\n\u05d0", {1, 1}},
    {"an isolate left open ends at a line feed", U"\u2066a\n\u05d0", {1, 2, 1, 1}},
    {"a first strong isolate looks no further than a line feed", U"\u2068!\n\u05d0", {1, 2, 1, 1}},
    // Controls and boundary neutrals take the level of the character before them, the first ones that of
    // the first other character, the paragraph's when there is none.
    {"removed characters take the level before them", U"a\u202bb\u202cc", {0, 0, 2, 2, 0}},
    {"leading removed characters take the first other level", U"\u200d\u200d\u05d0 a", {1, 1, 1, 1, 2}},
    {"only removed characters", U"\u202b\u202c\u200d", {0, 0, 0}},
    // U+2329/U+232A are canonically U+3008/U+3009, so each pairs with the other's partner (BD16). A pair
    // takes the embedding direction here; an unpaired closing bracket between two L goes with them.
    {"angle brackets pair with their canonical equivalents", U"\u05d0 \u2329a\u3009 b", {1, 1, 1, 2, 1, 1, 2}},
    {"angle brackets pair across the other way", U"\u05d0 \u3008a\u232a b", {1, 1, 1, 2, 1, 1, 2}},
    {"a parenthesis does not pair with an angle bracket", U"\u05d0 (a\u232a b", {1, 1, 1, 2, 2, 2, 2}},
};

class BidiLevelsOf : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(BidiLevelsOf, Text) {
    const LevelsCase& c = GetParam();
    const std::vector<std::uint8_t> got = bidi_levels(std::span<const char32_t>(c.text.data(), c.text.size())).levels;
    EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.levels);
}

INSTANTIATE_TEST_SUITE_P(Levels, BidiLevelsOf, ::testing::ValuesIn(kLevelsCases),
                         [](const auto& info) { return quenlark_test::name_from_words(info.param.name); });

TEST(BidiTables, AreOfUnicode15) { EXPECT_STREQ(quenlark_text::bidi_unicode_version(), "15.0.0"); }

TEST(BidiTables, DefaultClassesOfUnassignedCodePoints) {
    using quenlark_text::BidiClass;
    EXPECT_EQ(quenlark_text::bidi_class(0x05FF), BidiClass::R);    // unassigned, Hebrew block
    EXPECT_EQ(quenlark_text::bidi_class(0x07BF), BidiClass::AL);   // unassigned, Thaana block
    EXPECT_EQ(quenlark_text::bidi_class(0x20CF), BidiClass::ET);   // unassigned, currency symbols
    EXPECT_EQ(quenlark_text::bidi_class(0xFDD0), BidiClass::BN);   // noncharacter
    EXPECT_EQ(quenlark_text::bidi_class(0xE0FFF), BidiClass::BN);  // unassigned default ignorable
    EXPECT_EQ(quenlark_text::bidi_class(0x30000), BidiClass::L);   // CJK ideograph extension G
    EXPECT_EQ(quenlark_text::bidi_class(0x10FFFF), BidiClass::BN);
    EXPECT_EQ(quenlark_text::bidi_class(0x110000), BidiClass::ON);  // past the last code point: as U+FFFD
}

// Runs `body` on a thread whose whole stack is 256 KB.
void on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    struct Job {
        const std::function<void()>* body;
        std::exception_ptr error;
    } job{&body, nullptr};
    pthread_t thread;
    const auto run = [](void* arg) -> void* {
        auto* j = static_cast<Job*>(arg);
        try {
            (*j->body)();
        } catch (...) {
            j->error = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (job.error) std::rethrow_exception(job.error);
}

std::string repeated(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The pieces cover the text without gaps, and no level passes 126 (125 embeddings, then I1-I2).
void expect_sound_pieces(const std::string& text, const std::vector<quenlark_text::TextPiece>& pieces) {
    std::size_t at = 0;
    for (const auto& p : pieces) {
        ASSERT_EQ(p.start, at);
        ASSERT_LT(p.start, p.end);
        ASSERT_LE(p.level, 126);
        at = p.end;
    }
    EXPECT_EQ(at, text.size());
}

TEST(BidiDeepInput, AMillionBracketPairsOnASmallStack) {
    const std::string hebrew = "\u05d0";
    const std::string text = hebrew + repeated("(a)", 1'000'000);
    std::vector<quenlark_text::TextPiece> pieces;
    on_small_stack([&] { pieces = quenlark_text::itemize(text); });
    expect_sound_pieces(text, pieces);
    // Every pair takes the paragraph's direction (N0 c: its context is right to left); every "a" rises to
    // level 2: pieces "א(", then "a" and ")(" in turn, the last ")".
    ASSERT_EQ(pieces.size(), 2'000'001u);
    EXPECT_EQ(text.substr(pieces[0].start, pieces[0].end - pieces[0].start), hebrew + "(");
    EXPECT_EQ(pieces[0].level, 1);
    EXPECT_EQ(pieces[1].level, 2);
    EXPECT_EQ(pieces[2].level, 1);
    EXPECT_EQ(text.substr(pieces[2].start, pieces[2].end - pieces[2].start), ")(");
    EXPECT_EQ(pieces.back().level, 1);
}

TEST(BidiDeepInput, TenThousandNestedControlsOnASmallStack) {
    const std::string rle = "\u202b", lro = "\u202d", pdf = "\u202c";
    const std::string rli = "\u2067", lri = "\u2066", fsi = "\u2068", pdi = "\u2069";
    constexpr std::size_t n = 10'000;
    std::vector<std::string> texts = {
        repeated(rle, n) + "a",                                       // embeddings beyond the 125 levels
        repeated(rli, n) + "a" + repeated(pdi, n / 2),                // isolates, half of them closed
        repeated(fsi, n) + "\u05d0" + repeated(pdi, n),               // first-strong isolates, all closed
        repeated(pdi, n) + repeated(pdf, n) + "a",                    // closing controls with nothing open
        repeated(lro + "a" + rli + "(", n) + repeated(")" + pdi + pdf, n),
        repeated(fsi + "(" + rle + "\u05d0", n) + "\n" + repeated(lri + "1", n),
    };
    // And controls of every kind mixed with letters, digits, brackets and separators at random.
    const std::vector<std::string> alphabet = {rle, lro, pdf, rli, lri, fsi, pdi, "\u202a", "\u202e", "a", "\u05d0",
                                               "\u0627", "1", "\u0661", "(", ")", "[", "]", " ", "\n", "\u0300"};
    std::mt19937 rng(27);
    for (int k = 0; k < 4; ++k) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        std::vector<quenlark_text::TextPiece> pieces;
        on_small_stack([&] { pieces = quenlark_text::itemize(text); });
        expect_sound_pieces(text, pieces);
    }
    // The deepest embeddings stop at level 125: "a" inside them reads left to right at 126.
    const auto levels = quenlark_text::itemize(texts[0]);
    EXPECT_EQ(levels.back().level, 126);
}

}  // namespace

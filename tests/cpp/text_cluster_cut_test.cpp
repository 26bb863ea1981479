#include "text/cluster_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "param_names.h"

namespace {

using quenlark_text::kMaxContinuingRun;
using quenlark_text::shaping_call_end;

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Where every call of the text starts, the first at 0.
std::vector<std::size_t> call_starts(const std::string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t end = shaping_call_end(text, 0); end < text.size(); end = shaping_call_end(text, end)) {
        EXPECT_GT(end, starts.back());
        starts.push_back(end);
    }
    return starts;
}

struct CutCase {
    const char* name;
    std::string text;
    std::vector<std::size_t> starts;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

const std::size_t K = kMaxContinuingRun;
const std::string kQamats = "\u05b8";  // two bytes
const std::string kAcute = "\u0301";   // two bytes
const std::string kFsi = "\u2068";     // three bytes
const std::string kZwj = "\u200d";     // three bytes
const std::string kThumb = "\U0001F44D";
const std::string kSkinTone = "\U0001F3FB";  // four bytes
const std::string kVoiced = "\uff9e";        // three bytes

const CutCase kCutCases[] = {
    {"ordinary text is one call", "Temperature (\u00b0C) \u05e9\u05dc\u05d5\u05dd", {0}},
    {"empty text is one call", "", {0}},
    {"a run of the longest length stays whole", "\u05d0" + repeat(kQamats, K), {0}},
    // The call ends at the mark that would make the run one too long.
    {"one mark more starts a call", "\u05d0" + repeat(kQamats, K + 1), {0, 2 + 2 * K}},
    {"each call holds the longest run", "a" + repeat(kAcute, 2 * K + 1) + "b", {0, 1 + 2 * K, 1 + 4 * K}},
    {"a letter ends the run", repeat("a" + repeat(kAcute, K), 3), {0}},
    {"default-ignorable characters count", repeat(kFsi, K + 3) + "\u05d0", {0, 3 * K}},
    {"marks and joiners count together", "a" + repeat(kAcute + kZwj, K / 2 + 1), {0, 1 + 5 * (K / 2)}},
    // The shaper joins an emoji after a joiner, skin-tone modifiers and halfwidth voiced marks to the cluster
    // before them.
    {"an emoji sequence counts after each joiner", kThumb + repeat(kZwj + kThumb, K / 2 + 1),
     {0, 4 + 7 * (K / 2)}},
    {"skin-tone modifiers count", kThumb + repeat(kSkinTone, K + 1), {0, 4 + 4 * K}},
    {"halfwidth voiced marks count", "\uff76" + repeat(kVoiced, K + 1), {0, 3 + 3 * K}},
};

class ShapingCalls : public ::testing::TestWithParam<CutCase> {};

TEST_P(ShapingCalls, StartWhereARunGrowsTooLong) { EXPECT_EQ(call_starts(GetParam().text), GetParam().starts); }

INSTANTIATE_TEST_SUITE_P(Texts, ShapingCalls, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return quenlark_test::name_from_words(info.param.name); });

// Real clusters are never cut: the longest of real text are far below the limit.
TEST(ShapingCalls, RealClustersStayInOneCall) {
    const std::string texts[] = {
        // A letter with 60 marks above and below, far more than any writing system stacks.
        "Z" + repeat("\u0351\u036b\u0343\u036a\u0302\u036b\u033d\u034f\u0334\u0319\u0324\u031e", 5) + "algo",
        "\u0f40\u0f90\u0fb5\u0fb1\u0fb2\u0f74\u0f7a\u0f7c\u0f7e\u0f82",  // a Tibetan stack
        "\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466\U0001F3FB",  // a family emoji, skin tone
        "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",  // a subdivision flag
        "\u0dc1\u0dca\u200d\u0dbb\u0dd3 \u0915\u094d\u200d\u0937",  // joined Sinhala and Devanagari
        "\u05d1\u05bc\u05b0\u05bc\u0591\u05b8\u05a3\u05c1 \u2067\u2068\u202b\u202e\u200f\u2069",  // cantillation
    };
    for (const std::string& text : texts) EXPECT_EQ(shaping_call_end(text, 0), text.size()) << text;
}

}  // namespace

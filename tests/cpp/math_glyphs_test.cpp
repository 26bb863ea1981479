// Glyph choice per alphabet style and font set, and what each backslash name turns into.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "math/alphabets.h"
#include "math/engine.h"
#include "math/math_font.h"
#include "math_faces.h"
#include "text/utf8.h"

namespace {

using quenlark_core::FontData;
using namespace quenlark_math;
using namespace quenlark_math::layout;

using quenlark_math_test::EngineOver;
using quenlark_math_test::faces;

// With stix set, STIX is the math face and there is no fallback; otherwise Fira is the math face
// and STIX is its fallback. The body faces are listed as regular, italic, bold, bold italic.
FontSet font_set(bool stix, bool bold = false, bool italic = false) {
    const quenlark_math_test::Faces& f = faces();
    FontSet s;
    s.faces = {&f.regular, &f.italic, &f.bold, &f.bold_italic};
    s.symbol = &f.symbols;
    s.stix_fallback = stix ? nullptr : &f.stix;
    s.math = stix ? &f.stix : &f.fira;
    s.stix = stix;
    s.bold = bold;
    s.italic = italic;
    return s;
}

// Flags a layout that does not have exactly one draw; at() and std::get still throw if that draw
// is missing or is not a glyph draw.
const GlyphRun& only_run(const Layout& box) {
    EXPECT_EQ(box.draws.size(), 1u);
    return std::get<DrawGlyphs>(box.draws.at(0)).run;
}

// --- glyph choice under the "sans" set ---

enum class Face { Regular, Italic, Bold, BoldItalic, Symbols, Fira, Stix };

const FontData& face_data(Face f) {
    switch (f) {
        case Face::Regular: return faces().regular;
        case Face::Italic: return faces().italic;
        case Face::Bold: return faces().bold;
        case Face::BoldItalic: return faces().bold_italic;
        case Face::Symbols: return faces().symbols;
        case Face::Fira: return faces().fira;
        case Face::Stix: return faces().stix;
    }
    // Reached only for a value outside the enumerators, so that every path returns a reference.
    return faces().fira;
}

// One glyph lookup: the input character and style, the font set's own bold and italic flags, and
// the face and code point the run must end up with.
struct SansCase {
    char32_t c;
    FontStyle style;
    bool set_bold;
    bool set_italic;
    Face face;
    char32_t drawn;  // the character the run carries
};

// The cases show the rules: Latin and lowercase Greek letters are italic by default, but Greek
// capitals stay upright; the set's bold flag turns default italic into bold italic; Rm follows the
// set's italic flag, while Bf ignores it; digits under BfIt come out bold and upright; Sf and Tt
// are remapped to other code points drawn from the STIX fallback, and Bb 'C' is drawn from Fira.
TEST(GlyphChoice, SansPicksTheFaceByStyleCharacterAndFontFlags) {
    const SansCase cases[] = {
        {U'x', FontStyle::Default, false, false, Face::Italic, U'x'},
        {U'x', FontStyle::It, false, false, Face::Italic, U'x'},
        {U'h', FontStyle::Default, false, false, Face::Italic, U'h'},
        {U'\u03B1', FontStyle::Default, false, false, Face::Italic, U'\u03B1'},
        {U'\u0393', FontStyle::Default, false, false, Face::Regular, U'\u0393'},
        {U'\u03D5', FontStyle::Default, false, false, Face::Regular, U'\u03D5'},
        {U'x', FontStyle::Default, true, false, Face::BoldItalic, U'x'},
        {U'x', FontStyle::Rm, false, false, Face::Regular, U'x'},
        {U'x', FontStyle::Rm, false, true, Face::Italic, U'x'},
        {U'\u0393', FontStyle::Rm, false, true, Face::Italic, U'\u0393'},
        {U'x', FontStyle::Bf, false, false, Face::Bold, U'x'},
        {U'x', FontStyle::Bf, false, true, Face::Bold, U'x'},
        {U'\u0393', FontStyle::BfIt, false, false, Face::BoldItalic, U'\u0393'},
        {U'1', FontStyle::Default, false, false, Face::Regular, U'1'},
        {U'1', FontStyle::BfIt, false, false, Face::Bold, U'1'},
        {U'+', FontStyle::Default, false, false, Face::Regular, U'+'},
        {U'\u2212', FontStyle::Bf, false, false, Face::Bold, U'\u2212'},
        {U'\u2217', FontStyle::Default, false, false, Face::Symbols, U'\u2217'},
        {U'x', FontStyle::Sf, false, false, Face::Stix, U'\U0001D5D1'},
        {U'C', FontStyle::Bb, false, false, Face::Fira, U'\u2102'},
        {U'1', FontStyle::Tt, false, false, Face::Stix, U'\U0001D7F7'},
        {U'1', FontStyle::Cal, false, false, Face::Fira, U'1'},
        {U'\u2102', FontStyle::Rm, false, false, Face::Symbols, U'\u2102'},
    };
    for (const auto& k : cases) {
        // A new engine for each case, because the bold and italic flags belong to the font set;
        // the text is empty because only styled_glyph_box is called.
        EngineOver s(font_set(false, k.set_bold, k.set_italic), "");
        const Layout box = s.engine.styled_glyph_box(k.c, k.style, 10.0f);
        const GlyphRun& run = only_run(box);
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(k.c) << " style "
                                        << static_cast<int>(k.style));
        // same_font is checked against the one shared Faces object, so this holds only because
        // font_set and face_data both read faces().
        EXPECT_TRUE(run.font.same_font(face_data(k.face)));
        // Four bytes hold the longest UTF-8 sequence, and the result is copied into a std::string
        // before buf can change.
        char buf[4];
        EXPECT_EQ(run.text, std::string(quenlark_text::encode_utf8(k.drawn, buf)));
        // Body faces carry no glyph record for MATH kerning; the primary math font does.
        EXPECT_EQ(box.first.has_value(), k.face == Face::Fira);
    }
}

// --- what a backslash name makes ---

struct NameGroup {
    AtomClass cls;
    bool large;
    std::vector<std::string> names;
};

// Every backslash name the engine should know, grouped by the atom class it must produce; large
// marks the groups whose glyph must match op_glyph rather than styled_glyph_box. The vector is
// built once and reused.
const std::vector<NameGroup>& symbol_groups() {
    static const std::vector<NameGroup> groups = {
        {AtomClass::Op, true, {"prod", "coprod", "sum", "int", "iint", "iiint", "oint", "bigwedge", "bigvee", "bigcap",
                               "bigcup", "bigodot", "bigoplus", "bigotimes", "biguplus", "bigsqcup"}},
        {AtomClass::Ord, false, {"lnot", "neg", "degree", "Gamma", "Delta", "Theta", "Lambda", "Xi", "Pi", "Sigma",
                                 "Upsilon", "Phi", "Psi", "Omega", "alpha", "beta", "gamma", "delta", "epsilon",
                                 "varepsilon", "zeta", "eta", "theta", "iota", "kappa", "lambda", "mu", "nu", "xi",
                                 "omicron", "pi", "rho", "varsigma", "sigma", "tau", "upsilon", "phi", "chi", "psi",
                                 "omega", "vartheta", "varphi", "varpi", "varrho", "prime", "hbar", "hslash", "Im",
                                 "ell", "wp", "Re", "aleph", "beth", "forall", "partial", "exists", "nexists",
                                 "emptyset", "varnothing", "nabla", "surd", "infty", "angle", "measuredangle", "top",
                                 "bot", "Box", "triangle", "spadesuit", "heartsuit", "diamondsuit", "clubsuit", "flat",
                                 "natural", "sharp", "checkmark"}},
        {AtomClass::Bin, false, {"pm", "times", "div", "dagger", "ddagger", "mp", "setminus", "ast", "circ", "bullet",
                                 "land", "wedge", "lor", "vee", "cap", "cup", "wr", "uplus", "sqcap", "sqcup", "oplus",
                                 "ominus", "otimes", "oslash", "odot", "diamond", "cdot", "star", "bigtriangleup",
                                 "triangleright", "bigtriangledown", "triangleleft", "amalg"}},
        {AtomClass::Rel, false, {"gets", "leftarrow", "uparrow", "rightarrow", "to", "downarrow", "leftrightarrow",
                                 "updownarrow", "nwarrow", "nearrow", "searrow", "swarrow", "mapsto", "hookleftarrow",
                                 "hookrightarrow", "Leftarrow", "Rightarrow", "Leftrightarrow", "in", "notin", "ni",
                                 "owns", "propto", "mid", "parallel", "sim", "simeq", "cong", "approx", "asymp",
                                 "doteq", "ne", "neq", "equiv", "le", "leq", "ge", "geq", "ll", "gg", "prec", "succ",
                                 "subset", "supset", "subseteq", "supseteq", "sqsubseteq", "sqsupseteq", "vdash",
                                 "dashv", "perp", "models", "bowtie", "longleftarrow", "longrightarrow",
                                 "Longrightarrow", "preceq", "succeq"}},
        {AtomClass::Open, false, {"lceil", "lfloor", "langle"}},
        {AtomClass::Close, false, {"rceil", "rfloor", "rangle"}},
        {AtomClass::Punct, false, {"ldots"}},
        {AtomClass::Inner, false, {"dots", "vdots", "cdots", "ddots"}},
    };
    return groups;
}

// Decodes the first code point and expects it to span the whole string, so a run that carries more
// than one character fails here.
char32_t only_char(const std::string& utf8) {
    const auto ch = quenlark_text::decode_utf8_at(utf8, 0);
    EXPECT_EQ(ch.length, utf8.size());
    return ch.c;
}

// For each name, parses "\name" in text and in display style and checks that the item matches the
// layout built straight from the same character by the path its group names.
TEST(Commands, EverySymbolNameHasItsClassPathAndLimits) {
    std::size_t count = 0;
    for (const auto& g : symbol_groups()) {
        for (const auto& name : g.names) {
            SCOPED_TRACE(name);
            ++count;
            const std::string text = "\\" + name;
            // STIX is the math face here, with no fallback.
            EngineOver s(font_set(true), text);
            // The large-operator path centres its glyph on the math axis, which tells it apart.
            auto [item, next] = s.engine.parse_command(0, s.engine.length(), FontStyle::Rm, 0, false, 10.0f);
            // An ASSERT failure returns from the whole test body, so the remaining names are
            // skipped.
            ASSERT_TRUE(item);
            EXPECT_EQ(next, text.size());
            EXPECT_EQ(item->cls, g.cls);
            EXPECT_FALSE(item->no_space);
            const auto& run = only_run(item->layout);
            const char32_t c = only_char(run.text);
            // Characters in this code-point range must come back with NoLimits, and every other
            // name, large operators included, must keep Default.
            const bool integral = c >= 0x222B && c <= 0x2230;
            EXPECT_EQ(item->limits, integral ? LimitsMode::NoLimits : LimitsMode::Default);
            // Builds the expected box from the code point that was actually drawn, so the check is
            // about the layout path, not about which glyph the name maps to.
            const Layout by_path = g.large ? s.engine.op_glyph(c, false, 10.0f)
                                           : s.engine.styled_glyph_box(c, FontStyle::Rm, 10.0f);
            const auto& expected = std::get<DrawGlyphs>(by_path.draws.at(0));
            EXPECT_EQ(run.glyphs.at(0).glyph_id, expected.run.glyphs.at(0).glyph_id);
            // Comparing the vertical offset and the box size as well as the glyph id shows which
            // of the two paths built the item.
            EXPECT_EQ(std::get<DrawGlyphs>(item->layout.draws.at(0)).dy, expected.dy);
            EXPECT_EQ(item->layout.width, by_path.width);
            EXPECT_EQ(item->layout.ascent, by_path.ascent);
            // In display style the large-operator path takes the display-sized variant.
            auto [shown, after] = s.engine.parse_command(0, s.engine.length(), FontStyle::Rm, 0, true, 10.0f);
            ASSERT_TRUE(shown);
            const Layout shown_path = g.large ? s.engine.op_glyph(c, true, 10.0f)
                                              : s.engine.styled_glyph_box(c, FontStyle::Rm, 10.0f);
            EXPECT_EQ(shown->layout.width, shown_path.width);
            EXPECT_EQ(shown->layout.ascent, shown_path.ascent);
            EXPECT_EQ(shown->layout.depth, shown_path.depth);
            // No name in the groups may be recorded as unknown.
            EXPECT_TRUE(s.engine.unknown().empty());
        }
    }
    // Fails if names are added to the groups or dropped from them without the total being updated.
    EXPECT_EQ(count, 194u);
}

TEST(Commands, TheCurrentStyleReachesSymbolsButNotOperatorNames) {
    EngineOver s(font_set(true), "\\alpha\\sin");
    auto [alpha, next] = s.engine.parse_command(0, s.engine.length(), FontStyle::Default, 0, false, 10.0f);
    ASSERT_TRUE(alpha);
    char buf[4];
    // Under the Default style \alpha is drawn as a code point other than plain alpha, so the style
    // reaches the symbol.
    EXPECT_EQ(only_run(alpha->layout).text, std::string(quenlark_text::encode_utf8(U'\U0001D6FC', buf)));
    // Parsing starts at next, just after \alpha, and must consume the rest of the text.
    auto [sin, end] = s.engine.parse_command(next, s.engine.length(), FontStyle::Bf, 0, false, 10.0f);
    ASSERT_TRUE(sin);
    EXPECT_EQ(end, s.engine.length());
    EXPECT_EQ(sin->cls, AtomClass::Op);
    EXPECT_EQ(sin->limits, LimitsMode::Default);
    // Under Bf the first of the three draws still carries a plain "s", so the bold style never
    // reached the operator name.
    ASSERT_EQ(sin->layout.draws.size(), 3u);
    EXPECT_EQ(std::get<DrawGlyphs>(sin->layout.draws[0]).run.text, "s");
}

struct ReadCase {
    std::string text;
    std::size_t at;
    std::string name;
    std::size_t next;
};

// Each case gives the text, the position of the backslash, the expected name and the position just
// after it. Positions count code points: é takes two UTF-8 bytes but advances next by one. An
// ASCII letter run stops at a digit, "\AbC1" gives "AbC", é is taken alone without the x after it,
// any other character (comma, backslash, space) is a one-character name, and a backslash at the
// very end gives an empty name.
TEST(Commands, ReadCommandTakesALetterRunOrOneCharacter) {
    const ReadCase cases[] = {
        {"\\alpha\\beta", 0, "alpha", 6}, {"\\alpha2", 0, "alpha", 6},   {"\\,x", 0, ",", 2},
        {"\\\\", 0, "\\", 2},             {"x\\", 1, "", 2},               {"\\\u00e9x", 0, "\u00e9", 2},
        {"\\AbC1", 0, "AbC", 4},          {"\\ x", 0, " ", 2},
    };
    for (const auto& k : cases) {
        EngineOver s(font_set(true), k.text);
        // A fresh engine per text, because read_command reads the text the engine was built over.
        const CommandName got = s.engine.read_command(k.at);
        EXPECT_EQ(got.name, k.name) << k.text;
        EXPECT_EQ(got.next, k.next) << k.text;
    }
}

struct ArgCase {
    std::string text;
    std::size_t start;
    std::size_t end;  // end of the range being parsed
    ArgRange want;
};

// ArgRange holds the argument's content range and the position after it. The end bound limits only
// the skipping of spaces: a command name and the search for a matching brace both run past it. A
// brace group gives what lies between its braces, with next after the closing brace, and an
// unmatched one runs to the end of the text.
TEST(Commands, ReadArgTakesACommandABraceGroupOrOneCharacter) {
    const ArgCase cases[] = {
        {"  x", 0, 3, {2, 3, 3}},          // spaces skipped
        {"   ", 0, 3, {3, 3, 3}},          // nothing left: empty at the end
        {"  x", 0, 1, {1, 1, 1}},          // the range ends inside the spaces
        {"x", 1, 1, {1, 1, 1}},            // start at the end
        {" \\beta+", 0, 7, {1, 6, 6}},     // a command, backslash included
        {"\\beta", 0, 2, {0, 5, 5}},       // the name runs past the range end
        {"{a{b}c}d", 0, 8, {1, 6, 7}},     // nested braces
        {"{a{b}c}d", 0, 2, {1, 6, 7}},     // the matching brace lies past the range end
        {"{a{b", 0, 4, {1, 4, 4}},         // unmatched: to the end of the text
        {"}x", 0, 2, {0, 1, 1}},           // a closing brace is one character
    };
    for (const auto& k : cases) {
        EngineOver s(font_set(true), k.text);
        const ArgRange got = s.engine.read_arg(k.start, k.end);
        EXPECT_EQ(got.start, k.want.start) << k.text;
        EXPECT_EQ(got.end, k.want.end) << k.text;
        EXPECT_EQ(got.next, k.want.next) << k.text;
    }
}

// Placing boxes side by side adds their widths, takes the larger ascent and depth, keeps the last
// box's italic correction, and takes the first and last glyph records from the outer boxes.
TEST(Commands, UprightRunJoinsBoxesWithoutSpacing) {
    EngineOver s(font_set(true), "");
    const Layout a = s.engine.styled_glyph_box(U'f', FontStyle::Rm, 10.0f);
    const Layout b = s.engine.styled_glyph_box(U'g', FontStyle::Rm, 10.0f);
    const Layout run = s.engine.upright_run(U"fg", 10.0f);
    EXPECT_EQ(run.width, a.width + b.width);
    EXPECT_EQ(run.ascent, std::fmax(a.ascent, b.ascent));
    EXPECT_EQ(run.depth, std::fmax(a.depth, b.depth));
    EXPECT_EQ(run.italic, b.italic);
    ASSERT_TRUE(run.first && run.last && a.first && b.last);
    EXPECT_EQ(run.first->first, a.first->first);
    EXPECT_EQ(run.last->first, b.last->first);
    ASSERT_EQ(run.draws.size(), 2u);
    // The second glyph is drawn at the first box's width, with no spacing between them.
    EXPECT_EQ(std::get<DrawGlyphs>(run.draws[1]).dx, a.width);
    // An empty string gives a box with no draws, no first glyph and zero width.
    const Layout empty = s.engine.upright_run(U"", 10.0f);
    EXPECT_TRUE(empty.draws.empty());
    EXPECT_FALSE(empty.first);
    EXPECT_EQ(empty.width, 0.0f);
}

// The argument is taken from the text as written: \alpha is drawn as the six characters of its
// name, not turned into a Greek letter, and it is not reported as unknown.
TEST(Commands, OperatornameTakesItsArgumentLiterally) {
    EngineOver s(font_set(true), "\\operatorname\\alpha x");
    auto [item, next] = s.engine.parse_command(0, s.engine.length(), FontStyle::Bf, 0, false, 10.0f);
    ASSERT_TRUE(item);
    // 19 is just past "\alpha"; the space and the x are left for the caller.
    EXPECT_EQ(next, 19u);
    EXPECT_EQ(item->cls, AtomClass::Op);
    std::string drawn;
    for (const auto& d : item->layout.draws) drawn += std::get<DrawGlyphs>(d).run.text;
    EXPECT_EQ(drawn, "\\alpha");
    EXPECT_TRUE(s.engine.unknown().empty());
}

}  // namespace

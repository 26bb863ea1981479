/*
 * Maps command names to characters by linear, case-sensitive search over fixed tables. find_symbol
 * tries large operators, then Ord, Bin, Rel, Open, Close, Punct and Inner, and returns the first
 * match with that table's class. Several names share a code point, such as "le" and "leq".
 * Operator names and spacing commands are matched against their own separate lists.
 */
#include "math/symbols.h"

#include <array>

namespace quenlark_math::layout {
namespace {

struct Entry {
    std::string_view name;
    char32_t c;
};

// This is the only table whose matches are flagged as large operators.
constexpr Entry kLargeOperators[] = {
    {"prod", 0x220F},     {"coprod", 0x2210},    {"sum", 0x2211},      {"int", 0x222B},
    {"iint", 0x222C},     {"iiint", 0x222D},     {"oint", 0x222E},     {"bigwedge", 0x22C0},
    {"bigvee", 0x22C1},   {"bigcap", 0x22C2},    {"bigcup", 0x22C3},   {"bigodot", 0x2A00},
    {"bigoplus", 0x2A01}, {"bigotimes", 0x2A02}, {"biguplus", 0x2A04}, {"bigsqcup", 0x2A06},
};

// Variant names here may map to the same code point as the plain letter; for example, "varepsilon"
// gives U+03B5 like "epsilon".
constexpr Entry kOrd[] = {
    {"lnot", 0xAC},        {"neg", 0xAC},          {"degree", 0xB0},      {"Gamma", 0x393},
    {"Delta", 0x394},      {"Theta", 0x398},       {"Lambda", 0x39B},     {"Xi", 0x39E},
    {"Pi", 0x3A0},         {"Sigma", 0x3A3},       {"Upsilon", 0x3A5},    {"Phi", 0x3A6},
    {"Psi", 0x3A8},        {"Omega", 0x3A9},       {"alpha", 0x3B1},      {"beta", 0x3B2},
    {"gamma", 0x3B3},      {"delta", 0x3B4},       {"epsilon", 0x3B5},    {"varepsilon", 0x3B5},
    {"zeta", 0x3B6},       {"eta", 0x3B7},         {"theta", 0x3B8},      {"iota", 0x3B9},
    {"kappa", 0x3BA},      {"lambda", 0x3BB},      {"mu", 0x3BC},         {"nu", 0x3BD},
    {"xi", 0x3BE},         {"omicron", 0x3BF},     {"pi", 0x3C0},         {"rho", 0x3C1},
    {"varsigma", 0x3C2},   {"sigma", 0x3C3},       {"tau", 0x3C4},        {"upsilon", 0x3C5},
    {"phi", 0x3C6},        {"chi", 0x3C7},         {"psi", 0x3C8},        {"omega", 0x3C9},
    {"vartheta", 0x3D1},   {"varphi", 0x3D5},      {"varpi", 0x3D6},      {"varrho", 0x3F1},
    {"prime", 0x2032},     {"hbar", 0x210F},       {"hslash", 0x210F},    {"Im", 0x2111},
    {"ell", 0x2113},       {"wp", 0x2118},         {"Re", 0x211C},        {"aleph", 0x2135},
    {"beth", 0x2136},      {"forall", 0x2200},     {"partial", 0x2202},   {"exists", 0x2203},
    {"nexists", 0x2204},   {"emptyset", 0x2205},   {"varnothing", 0x2205}, {"nabla", 0x2207},
    {"surd", 0x221A},      {"infty", 0x221E},      {"angle", 0x2220},     {"measuredangle", 0x2221},
    {"top", 0x22A4},       {"bot", 0x22A5},        {"Box", 0x25A1},       {"triangle", 0x25B3},
    {"spadesuit", 0x2660}, {"heartsuit", 0x2661},  {"diamondsuit", 0x2662}, {"clubsuit", 0x2663},
    {"flat", 0x266D},      {"natural", 0x266E},    {"sharp", 0x266F},     {"checkmark", 0x2713},
};

constexpr Entry kBin[] = {
    {"pm", 0xB1},         {"times", 0xD7},        {"div", 0xF7},          {"dagger", 0x2020},
    {"ddagger", 0x2021},  {"mp", 0x2213},         {"setminus", 0x2216},   {"ast", 0x2217},
    {"circ", 0x2218},     {"bullet", 0x2219},     {"land", 0x2227},       {"wedge", 0x2227},
    {"lor", 0x2228},      {"vee", 0x2228},        {"cap", 0x2229},        {"cup", 0x222A},
    {"wr", 0x2240},       {"uplus", 0x228E},      {"sqcap", 0x2293},      {"sqcup", 0x2294},
    {"oplus", 0x2295},    {"ominus", 0x2296},     {"otimes", 0x2297},     {"oslash", 0x2298},
    {"odot", 0x2299},     {"diamond", 0x22C4},    {"cdot", 0x22C5},       {"star", 0x22C6},
    {"bigtriangleup", 0x25B3}, {"triangleright", 0x25B7}, {"bigtriangledown", 0x25BD},
    {"triangleleft", 0x25C1}, {"amalg", 0x2A3F},
};

constexpr Entry kRel[] = {
    {"gets", 0x2190},          {"leftarrow", 0x2190},      {"uparrow", 0x2191},      {"rightarrow", 0x2192},
    {"to", 0x2192},            {"downarrow", 0x2193},      {"leftrightarrow", 0x2194}, {"updownarrow", 0x2195},
    {"nwarrow", 0x2196},       {"nearrow", 0x2197},        {"searrow", 0x2198},      {"swarrow", 0x2199},
    {"mapsto", 0x21A6},        {"hookleftarrow", 0x21A9},  {"hookrightarrow", 0x21AA}, {"Leftarrow", 0x21D0},
    {"Rightarrow", 0x21D2},    {"Leftrightarrow", 0x21D4}, {"in", 0x2208},           {"notin", 0x2209},
    {"ni", 0x220B},            {"owns", 0x220B},           {"propto", 0x221D},       {"mid", 0x2223},
    {"parallel", 0x2225},      {"sim", 0x223C},            {"simeq", 0x2243},        {"cong", 0x2245},
    {"approx", 0x2248},        {"asymp", 0x224D},          {"doteq", 0x2250},        {"ne", 0x2260},
    {"neq", 0x2260},           {"equiv", 0x2261},          {"le", 0x2264},           {"leq", 0x2264},
    {"ge", 0x2265},            {"geq", 0x2265},            {"ll", 0x226A},           {"gg", 0x226B},
    {"prec", 0x227A},          {"succ", 0x227B},           {"subset", 0x2282},       {"supset", 0x2283},
    {"subseteq", 0x2286},      {"supseteq", 0x2287},       {"sqsubseteq", 0x2291},   {"sqsupseteq", 0x2292},
    {"vdash", 0x22A2},         {"dashv", 0x22A3},          {"perp", 0x22A5},         {"models", 0x22A8},
    {"bowtie", 0x22C8},        {"longleftarrow", 0x27F5},  {"longrightarrow", 0x27F6}, {"Longrightarrow", 0x27F9},
    {"preceq", 0x2AAF},        {"succeq", 0x2AB0},
};

// The angle, ceiling and floor commands here are classed Open or Close. Bare brackets get that
// class in parse_items.
constexpr Entry kOpen[] = {{"lceil", 0x2308}, {"lfloor", 0x230A}, {"langle", 0x27E8}};
constexpr Entry kClose[] = {{"rceil", 0x2309}, {"rfloor", 0x230B}, {"rangle", 0x27E9}};
// "ldots" and "dots" give the same code point but different classes: Punct and Inner.
constexpr Entry kPunct[] = {{"ldots", 0x2026}};
constexpr Entry kInner[] = {{"dots", 0x2026}, {"vdots", 0x22EE}, {"cdots", 0x22EF}, {"ddots", 0x22F1}};

// Scans the whole table and returns the first entry whose name matches exactly, or nothing.
template <std::size_t N>
std::optional<char32_t> lookup(const Entry (&table)[N], std::string_view name) {
    for (const auto& e : table) {
        if (e.name == name) return e.c;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Symbol> find_symbol(std::string_view name) {
    if (auto c = lookup(kLargeOperators, name)) return Symbol{*c, AtomClass::Op, true};
    if (auto c = lookup(kOrd, name)) return Symbol{*c, AtomClass::Ord, false};
    if (auto c = lookup(kBin, name)) return Symbol{*c, AtomClass::Bin, false};
    if (auto c = lookup(kRel, name)) return Symbol{*c, AtomClass::Rel, false};
    if (auto c = lookup(kOpen, name)) return Symbol{*c, AtomClass::Open, false};
    if (auto c = lookup(kClose, name)) return Symbol{*c, AtomClass::Close, false};
    if (auto c = lookup(kPunct, name)) return Symbol{*c, AtomClass::Punct, false};
    if (auto c = lookup(kInner, name)) return Symbol{*c, AtomClass::Inner, false};
    return std::nullopt;
}

// Matches only these exact names, case-sensitive, with no backslash.
bool is_operator_name(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "ln",  "lg",  "Pr",  "arg", "cos", "cot", "csc",  "deg",  "det",  "dim",    "exp",    "gcd",
        "hom", "inf", "ker", "lim", "log", "max", "min",  "sec",  "sin",  "sup",    "tan",    "cosh",
        "coth", "sinh", "tanh", "arccos", "arcsin", "arctan", "argmax", "argmin", "liminf", "limsup",
    };
    for (const auto n : kNames) {
        if (n == name) return true;
    }
    return false;
}

// Widths are fractions of the size: "," ":" and ";" are 3/18, 4/18 and 5/18. At size 18 a ","
// gives 3 points, and "!" gives -3, narrowing the line.
std::optional<float> space_factor(std::string_view name) {
    if (name == " ") return 0.25f;
    if (name == ",") return 0.16667f;
    if (name == ":") return 0.22222f;
    if (name == ";") return 0.27778f;
    if (name == "!") return -0.16667f;
    if (name == "quad") return 1.0f;
    if (name == "qquad") return 2.0f;
    return std::nullopt;
}

}  // namespace quenlark_math::layout

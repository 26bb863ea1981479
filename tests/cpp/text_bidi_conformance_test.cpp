// The bidirectional algorithm against Unicode's own conformance suites, BidiTest.txt and
// BidiCharacterTest.txt from the Unicode Character Database (Debian's unicode-data package): every line,
// levels and visual order, for each paragraph direction a line lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/bidi.h"
#include "text/bidi_class.h"
#include "text/itemize.h"

namespace {

using quenlark_text::BidiClass;
using quenlark_text::ParagraphDirection;

// Both conformance files are read from this directory; read_lines appends the file name directly,
// so the trailing slash is needed.
const std::string kUcd = "/usr/share/unicode/";

// Splits on any run of whitespace, so repeated spaces give no empty words.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Strips spaces and tabs at both ends; an all-blank line gives "", which callers skip.
std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Levels as the files write them: a number, or x for a character that rule X9 removes.
constexpr int kRemoved = -1;

// Each word is a level number or x, which maps to kRemoved: "1 x 0" gives {1, -1, 0}.
std::vector<int> parse_levels(const std::string& s) {
    std::vector<int> out;
    for (const auto& w : words(s)) out.push_back(w == "x" ? kRemoved : std::stoi(w));
    return out;
}

// An empty field gives an empty order.
std::vector<std::size_t> parse_order(const std::string& s) {
    std::vector<std::size_t> out;
    for (const auto& w : words(s)) out.push_back(std::stoul(w));
    return out;
}

// Rule L2 on the characters that X9 keeps, by the same reordering that lays out a line's pieces.
std::vector<std::size_t> visual_order(const std::vector<std::uint8_t>& levels, const std::vector<int>& expected) {
    // Makes one single-character piece per kept character, with index mapping piece k back to its
    // character. For example, three characters with the middle one removed give pieces for
    // characters 0 and 2, and a visual order {1, 0} becomes {2, 0}.
    std::vector<quenlark_text::TextPiece> pieces;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (expected[i] == kRemoved) continue;
        pieces.push_back({i, i + 1, levels[i]});
        index.push_back(i);
    }
    std::vector<std::size_t> order;
    for (const std::size_t k : quenlark_text::visual_order(pieces)) order.push_back(index[k]);
    return order;
}

// Prints the computed levels, but x wherever the file expects a removed character, so the message
// lines up with the file's own notation.
std::string joined(const std::vector<std::uint8_t>& levels, const std::vector<int>& expected) {
    std::string out;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        out += (i ? " " : "") + (expected[i] == kRemoved ? std::string("x") : std::to_string(levels[i]));
    }
    return out;
}

// Space-separated numbers, used for the computed visual order.
template <class T>
std::string joined(const std::vector<T>& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? " " : "") + std::to_string(v[i]);
    return out;
}

// Compares one line's result; returns a description of the first difference, empty when it conforms.
std::string mismatch(const std::vector<char32_t>& text, ParagraphDirection direction, int paragraph_level,
                     const std::vector<int>& levels, const std::vector<std::size_t>& order) {
    const quenlark_text::BidiLevels got = quenlark_text::bidi_levels(text, direction);
    if (got.levels.size() != levels.size()) return "wrong number of levels";
    // A negative paragraph_level skips the paragraph check; BidiTest.txt lines pass -1, and
    // BidiCharacterTest.txt lines pass the file's value.
    bool same = paragraph_level < 0 || got.paragraph_level == paragraph_level;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The characters marked x are exactly those that X9 removes.
        const BidiClass c = quenlark_text::bidi_class(text[i]);
        // The range test relies on LRE through PDF being contiguous in BidiClass, which the
        // sample-class test pins down.
        const bool removed = c == BidiClass::BN || (c >= BidiClass::LRE && c <= BidiClass::PDF);
        // A character must be removed exactly when the file says x, and a kept one must match its
        // level; the computed level of a removed character is never compared.
        same = same && removed == (levels[i] == kRemoved) && (removed || got.levels[i] == levels[i]);
    }
    // The visual order covers kept characters only, so the file's order must likewise list no
    // removed ones.
    const std::vector<std::size_t> got_order = visual_order(got.levels, levels);
    if (same && got_order == order) return "";
    return "levels " + joined(got.levels, levels) + " (paragraph " + std::to_string(got.paragraph_level) +
           "), order " + joined(got_order);
}

// Reads a conformance file whole; fails the test when it is missing.
std::vector<std::string> read_lines(const std::string& name) {
    // A missing file reads as zero lines, which the expectation below catches, as does each test's
    // case-count floor.
    std::ifstream in(kUcd + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_FALSE(lines.empty()) << kUcd << name << " is missing: scripts/setup installs it (unicode-data)";
    return lines;
}

// Tallies cases and failures across one file and keeps a printable excerpt of the first ten
// failures.
struct Failures {
    std::size_t count = 0;
    std::size_t cases = 0;
    std::string first;  // the first few, with their line numbers

    // Every call counts a case; an empty what means the case passed.
    void check(std::size_t line_no, const std::string& line, const std::string& what) {
        ++cases;
        if (what.empty()) return;
        // Some lines run to hundreds of characters: the start shows which they are.
        const auto shortened = [](const std::string& s) { return s.size() > 240 ? s.substr(0, 240) + " ..." : s; };
        if (++count <= 10) {
            first += "  line " + std::to_string(line_no) + ": " + shortened(line) + "\n    got " + shortened(what) + "\n";
        }
    }
};

// A character of each class, to spell BidiTest.txt's class sequences as text.
const std::map<std::string, char32_t> kSample = {
    {"L", U'a'},       {"R", 0x05D0},     {"AL", 0x0627},    {"EN", U'1'},      {"ES", U'+'},      {"ET", U'$'},
    {"AN", 0x0660},    {"CS", U','},      {"NSM", 0x0300},   {"BN", 0x00AD},    {"B", 0x2029},     {"S", 0x0009},
    {"WS", U' '},      {"ON", U'!'},      {"LRE", 0x202A},   {"LRO", 0x202D},   {"RLE", 0x202B},   {"RLO", 0x202E},
    {"PDF", 0x202C},   {"LRI", 0x2066},   {"RLI", 0x2067},   {"FSI", 0x2068},   {"PDI", 0x2069},
};

// static_cast<BidiClass>(k) requires names to list the classes in enum order, which also fixes
// LRE..PDF as the contiguous range that mismatch tests.
TEST(BidiConformance, SampleCharactersHaveTheirClasses) {
    const char* names[] = {"L",  "R",  "AL",  "EN",  "ES",  "ET",  "AN",  "CS",  "NSM", "BN",  "B",  "S",
                           "WS", "ON", "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
    for (std::size_t k = 0; k < std::size(names); ++k) {
        EXPECT_EQ(quenlark_text::bidi_class(kSample.at(names[k])), static_cast<BidiClass>(k)) << names[k];
    }
}

// @Levels and @Reorder lines set the expectation for every data line after them until the next
// such line, so levels and order live outside the loop.
TEST(BidiConformance, EveryLineOfBidiTest) {
    const std::vector<std::string> lines = read_lines("BidiTest.txt");
    Failures failures;
    std::vector<int> levels;
    std::vector<std::size_t> order;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        // Everything from # on is dropped, and trimming then leaves comment-only lines empty.
        const std::string line = trimmed(lines[n].substr(0, lines[n].find('#')));
        if (line.empty()) continue;
        if (line.rfind("@Levels:", 0) == 0) {
            levels = parse_levels(line.substr(8));
            continue;
        }
        if (line.rfind("@Reorder:", 0) == 0) {
            order = parse_order(line.substr(9));
            continue;
        }
        // Other @ lines carry no expectation and are skipped.
        if (line[0] == '@') continue;
        const auto semicolon = line.find(';');
        std::vector<char32_t> text;
        for (const auto& name : words(line.substr(0, semicolon))) text.push_back(kSample.at(name));
        // The field after the semicolon is a hexadecimal bit set indexing directions below: bit 0
        // auto, bit 1 left to right, bit 2 right to left. So 7 runs all three and 2 runs only left
        // to right.
        const int bitset = std::stoi(line.substr(semicolon + 1), nullptr, 16);
        const ParagraphDirection directions[] = {ParagraphDirection::Auto, ParagraphDirection::LeftToRight,
                                                 ParagraphDirection::RightToLeft};
        // Each direction its bit selects is a separate case, tagged with d in the report.
        for (int d = 0; d < 3; ++d) {
            if (bitset & (1 << d)) {
                failures.check(n + 1, line + " [direction " + std::to_string(d) + "]",
                               mismatch(text, directions[d], -1, levels, order));
            }
        }
    }
    // A floor on the case count catches a truncated or empty file, which would otherwise pass with
    // no failures.
    EXPECT_GT(failures.cases, 490000u);  // the whole file was read
    EXPECT_EQ(failures.count, 0u) << failures.count << " of " << failures.cases << " cases fail:\n" << failures.first;
}

// Each line here holds semicolon-separated fields: code points in hexadecimal, direction,
// paragraph level, levels and order.
TEST(BidiConformance, EveryLineOfBidiCharacterTest) {
    const std::vector<std::string> lines = read_lines("BidiCharacterTest.txt");
    Failures failures;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string line = trimmed(lines[n]);
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        // getline yields no trailing empty field, so a line ending in an empty order splits into
        // four fields, hence the fallback to "" below.
        for (std::string f; std::getline(in, f, ';');) fields.push_back(f);
        if (fields.size() < 4) {
            failures.check(n + 1, line, "a line of fewer than four fields");
            continue;
        }
        std::vector<char32_t> text;
        for (const auto& hex : words(fields[0])) text.push_back(static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
        // Direction 0 is left to right, 1 is right to left, and anything else is auto.
        const ParagraphDirection direction = fields[1] == "0"   ? ParagraphDirection::LeftToRight
                                             : fields[1] == "1" ? ParagraphDirection::RightToLeft
                                                                : ParagraphDirection::Auto;
        // Unlike BidiTest.txt, this file's paragraph level is checked.
        failures.check(n + 1, line,
                       mismatch(text, direction, std::stoi(fields[2]), parse_levels(fields[3]),
                                parse_order(fields.size() > 4 ? fields[4] : "")));
    }
    // The same truncation guard, with this file's smaller floor.
    EXPECT_GT(failures.cases, 90000u);
    EXPECT_EQ(failures.count, 0u) << failures.count << " of " << failures.cases << " cases fail:\n" << failures.first;
}

}  // namespace

// The parser state of one math segment and the operations that turn its characters into boxes. An engine
// lives for one segment: created, parsed, assembled, dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/layout.h"
#include "math/math_font.h"

namespace quenlark_math::layout {

struct ArgRange {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

struct CommandName {
    std::string name;  // UTF-8, without the backslash
    std::size_t next = 0;
};

struct RightDelim {
    char32_t delim = U'.';
    std::size_t body_start = 0;
    std::size_t body_end = 0;
    std::size_t next = 0;
};

// Lists nested deeper than this (brace groups, scripts, arguments) are laid out empty: the parser recurses
// once per level, and a hostile text must not exhaust the stack.
inline constexpr std::uint32_t kMaxNesting = 256;

class Engine {
public:
    // `math` (parsed) and `fallback` must outlive the engine, as must the faces of `fonts`.
    Engine(const MathFont& math, const MathFont* fallback, const FontSet& fonts, std::string_view text);

    std::size_t length() const { return chars_.size(); }
    const std::vector<std::string>& unknown() const { return unknown_; }

    // Parsing of math lists and scripts.
    std::vector<Item> parse_items(std::size_t start, std::size_t end, FontStyle style, std::uint32_t level,
                                  bool display, float size);
    std::pair<std::uint32_t, float> scriptscript_child(std::uint32_t level, float size) const;

    // Joining atoms with TeX spacing.
    Layout assemble(std::vector<Item>&& items, std::uint32_t level, float size) const;

    // One-glyph boxes.
    Layout styled_glyph_box(char32_t c, FontStyle style, float size) const;
    std::optional<Layout> plain_glyph_box(const MathFont& face, char32_t c, bool italic, float size) const;
    Layout math_glyph_box(char32_t c, float size) const;

    // Commands.
    CommandName read_command(std::size_t i) const;
    ArgRange read_arg(std::size_t start, std::size_t end) const;
    std::pair<std::optional<Item>, std::size_t> parse_command(std::size_t i, std::size_t end, FontStyle style,
                                                              std::uint32_t level, bool display, float size);
    Layout upright_run(std::u32string_view text, float size) const;

    // Delimiters and large operators.
    std::pair<char32_t, std::size_t> read_delim(std::size_t start, std::size_t end) const;
    RightDelim read_until_right(std::size_t start, std::size_t end) const;
    Layout make_delim(Layout&& body, char32_t left, float size, char32_t right) const;
    Layout stretchy_delim(char32_t c, float size, float target, float axis) const;
    Layout op_glyph(char32_t c, bool display, float size) const;

    // Fractions and radicals.
    Layout make_radical(Layout&& radicand, std::optional<Layout>&& index, float size) const;

    // Text inside math.
    Layout text_run(std::u32string_view text, float size) const;

private:
    // A parsed argument: the range laid out as a math list.
    Layout parse_range(std::size_t start, std::size_t end, FontStyle style, std::uint32_t level, bool display,
                       float size);
    std::u32string_view range_text(std::size_t start, std::size_t end) const;
    float axis_height(float size) const;
    float script_factor(std::uint32_t level) const;

    std::pair<Item, std::size_t> parse_scripts(std::vector<Item>& items, std::size_t i, std::size_t end,
                                               FontStyle style, std::uint32_t level, bool display, float size);
    std::pair<Item, std::size_t> parse_fraction(std::string_view name, std::size_t next, std::size_t end,
                                                FontStyle style, std::uint32_t level, bool display, float size);
    std::pair<Item, std::size_t> parse_sqrt(std::size_t next, std::size_t end, FontStyle style, std::uint32_t level,
                                            bool display, float size);
    std::pair<Item, std::size_t> parse_left(std::size_t next, std::size_t end, FontStyle style, std::uint32_t level,
                                            bool display, float size);
    std::pair<Item, std::size_t> parse_accent(std::string_view name, std::size_t next, std::size_t end,
                                              FontStyle style, std::uint32_t level, bool display, float size);
    std::pair<Item, std::size_t> parse_environment(std::size_t next, std::size_t end, FontStyle style,
                                                   std::uint32_t level, bool display, float size);
    std::pair<Item, std::size_t> parse_color(std::string_view name, std::size_t next, std::size_t end,
                                             FontStyle style, std::uint32_t level, bool display, float size);

    std::array<MathFont, 4> body_;
    std::optional<MathFont> symbol_;
    std::u32string chars_;
    const MathFont& math_;
    const FontSet& fonts_;
    const MathFont* fallback_;
    std::vector<std::string> unknown_;
    std::uint32_t nesting_ = 0;
};

}  // namespace quenlark_math::layout

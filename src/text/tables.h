// Readers of the few sfnt tables whose values the text code needs directly. Each takes the raw table and
// returns nullopt when the table is absent or too short for its fixed part.
#pragma once

#include <cstdint>
#include <optional>

#include "text/be_reader.h"

namespace quenlark_text {

struct HeadTable {
    std::uint16_t units_per_em = 0;
    std::uint16_t mac_style = 0;
};
std::optional<HeadTable> read_head(const BeReader& t);

struct HheaTable {
    std::int16_t ascender = 0;
    std::int16_t descender = 0;
    std::int16_t line_gap = 0;
};
std::optional<HheaTable> read_hhea(const BeReader& t);

// OS/2 fields; those lying beyond the end of a short table read as 0 (and `has_fs_selection` says whether
// the selection flags were inside it).
struct Os2Table {
    std::uint16_t version = 0;
    std::uint16_t weight_class = 0;
    std::uint16_t width_class = 0;
    std::int16_t strikeout_size = 0;
    std::int16_t strikeout_position = 0;
    std::uint16_t fs_selection = 0;
    bool has_fs_selection = false;
    std::int16_t typo_ascender = 0;
    std::int16_t typo_descender = 0;
    std::int16_t typo_line_gap = 0;
    std::uint16_t win_ascent = 0;
    std::uint16_t win_descent = 0;
};
// Present whenever the table has any bytes.
std::optional<Os2Table> read_os2(const BeReader& t);

struct PostTable {
    std::int16_t underline_position = 0;
    std::int16_t underline_thickness = 0;
};
std::optional<PostTable> read_post(const BeReader& t);

}  // namespace quenlark_text

/*
 * Reads head, hhea, OS/2 and post fields at fixed big-endian offsets through BeReader. The head,
 * hhea and post readers first check that the table's fixed part is present, so the fields they
 * then dereference lie inside it. OS/2 is read field by field instead.
 */
#include "text/tables.h"

namespace quenlark_text {

std::optional<HeadTable> read_head(const BeReader& t) {
    if (!t.holds(0, 54)) return std::nullopt;
    return HeadTable{*t.u16(18), *t.u16(44)};
}

std::optional<HheaTable> read_hhea(const BeReader& t) {
    if (!t.holds(0, 36)) return std::nullopt;
    return HheaTable{*t.i16(4), *t.i16(6), *t.i16(8)};
}

std::optional<Os2Table> read_os2(const BeReader& t) {
    // Any field past a short table's end falls back to 0, so older versions with fewer fields
    // still yield a record.
    if (t.empty()) return std::nullopt;
    Os2Table o;
    o.version = t.u16(0).value_or(0);
    o.weight_class = t.u16(4).value_or(0);
    o.width_class = t.u16(6).value_or(0);
    o.strikeout_size = t.i16(26).value_or(0);
    o.strikeout_position = t.i16(28).value_or(0);
    // This is kept apart from the flags because a 0 read from a short table would look like flags
    // with every bit clear.
    o.has_fs_selection = t.holds(62, 2);
    o.fs_selection = t.u16(62).value_or(0);
    o.typo_ascender = t.i16(68).value_or(0);
    o.typo_descender = t.i16(70).value_or(0);
    o.typo_line_gap = t.i16(72).value_or(0);
    o.win_ascent = t.u16(74).value_or(0);
    o.win_descent = t.u16(76).value_or(0);
    return o;
}

std::optional<PostTable> read_post(const BeReader& t) {
    // The fixed header of every post version is 32 bytes; a shorter table is malformed and read as absent.
    if (!t.holds(0, 32)) return std::nullopt;
    return PostTable{*t.i16(8), *t.i16(10)};
}

}  // namespace quenlark_text

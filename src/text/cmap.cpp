/*
 * Looks up a character's glyph in a font's cmap table. The constructor walks the encoding records
 * in table order and keeps a reader for each Unicode subtable it finds. `glyph` tries those
 * readers in that order and returns the first glyph other than 0. `subtable_glyph` picks one
 * reader per layout from the format field. Every field is read through BeReader's optional
 * results, so a read that yields nothing ends the lookup with nullopt.
 */
#include "text/cmap.h"

namespace quenlark_text {

namespace {

// Platform 0 counts in any encoding. Platform 3 counts in encoding 1, and in encoding 10 only for
// the grouped formats 12 and 13.
bool is_unicode_subtable(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
    if (platform == 0) return true;
    if (platform != 3) return false;
    if (encoding == 1) return true;
    return encoding == 10 && (format == 12 || format == 13);
}

// Glyph 0 and any id above 0xFFFF both give nullopt, so a format 12 glyph plus offset that passes
// 16 bits is refused here.
std::optional<std::uint16_t> nonzero(std::uint32_t g) {
    if (g == 0 || g > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(g);
}

// The glyph ids are one byte per code, right after the 6-byte header.
std::optional<std::uint16_t> format0(const BeReader& t, char32_t c) {
    if (c > 0xFF) return std::nullopt;
    const auto g = t.u8(6 + c);
    return g ? nonzero(*g) : std::nullopt;
}

std::optional<std::uint16_t> format4(const BeReader& t, char32_t c) {
    if (c > 0xFFFF) return std::nullopt;
    const auto seg_x2 = t.u16(6);
    // The field holds twice the segment count, so a value below 2 means no segment.
    if (!seg_x2 || *seg_x2 < 2) return std::nullopt;
    const std::size_t n = *seg_x2 / 2;
    // End codes start at 14, then come 2 pad bytes, then the start, delta and range-offset arrays
    // of 2n bytes each. For n = 3 these arrays begin at 22, 28 and 34.
    const std::size_t ends = 14, starts = 16 + 2 * n, deltas = 16 + 4 * n, range_offsets = 16 + 6 * n;
    // First segment whose end code reaches c (end codes ascend).
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto end = t.u16(ends + 2 * mid);
        if (!end) return std::nullopt;
        if (*end < c) lo = mid + 1;
        else hi = mid;
    }
    if (lo == n) return std::nullopt;
    const auto start = t.u16(starts + 2 * lo);
    const auto delta = t.u16(deltas + 2 * lo);
    const std::size_t range_pos = range_offsets + 2 * lo;
    const auto range = t.u16(range_pos);
    if (!start || !delta || !range || *start > c) return std::nullopt;
    // The delta wraps modulo 65536. For c = 0x41 and delta 0xFFE0 the glyph is 0x21.
    if (*range == 0) return nonzero((c + *delta) & 0xFFFF);
    if (*range == 0xFFFF) return std::nullopt;
    // The range offset counts bytes from its own position, and each code past the segment's start
    // adds 2 bytes.
    const auto g = t.u16(range_pos + *range + 2 * (c - *start));
    if (!g || *g == 0) return std::nullopt;
    return nonzero((*g + *delta) & 0xFFFF);
}

std::optional<std::uint16_t> format6(const BeReader& t, char32_t c) {
    const auto first = t.u16(6), count = t.u16(8);
    // c is checked against `first` before the subtraction so that it cannot wrap.
    if (!first || !count || c < *first || c - *first >= *count) return std::nullopt;
    const auto g = t.u16(10 + 2 * (c - *first));
    return g ? nonzero(*g) : std::nullopt;
}

std::optional<std::uint16_t> format10(const BeReader& t, char32_t c) {
    const auto first = t.u32(12), count = t.u32(16);
    if (!first || !count || c < *first || c - *first >= *count) return std::nullopt;
    const auto g = t.u16(20 + 2 * std::size_t{c - *first});
    return g ? nonzero(*g) : std::nullopt;
}

// Formats 12 and 13: sorted groups of (start, end, glyph); 13 maps a whole group to one glyph.
std::optional<std::uint16_t> grouped(const BeReader& t, char32_t c, bool many_to_one) {
    const auto n = t.u32(12);
    if (!n) return std::nullopt;
    std::size_t lo = 0, hi = *n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        // Each group is 12 bytes, and groups begin after the 16-byte header.
        const std::size_t at = 16 + 12 * mid;
        const auto start = t.u32(at), end = t.u32(at + 4), glyph = t.u32(at + 8);
        if (!start || !end || !glyph) return std::nullopt;
        if (c < *start) hi = mid;
        else if (c > *end) lo = mid + 1;
        else return nonzero(many_to_one ? *glyph : *glyph + (c - *start));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> subtable_glyph(const BeReader& sub, char32_t c) {
    const auto format = sub.u16(0);
    if (!format) return std::nullopt;
    switch (*format) {
        case 0: return format0(sub, c);
        case 4: return format4(sub, c);
        case 6: return format6(sub, c);
        case 10: return format10(sub, c);
        case 12: return grouped(sub, c, false);
        case 13: return grouped(sub, c, true);
        default: return std::nullopt;
    }
}

CmapLookup::CmapLookup(const OtFace& face) : table_(face.table(HB_TAG('c', 'm', 'a', 'p'))) {
    const BeReader t = table_.reader();
    const auto count = t.u16(2);
    if (!count) return;
    for (std::size_t i = 0; i < *count; ++i) {
        const std::size_t rec = 4 + 8 * i;
        const auto platform = t.u16(rec), encoding = t.u16(rec + 2);
        const auto offset = t.u32(rec + 4);
        // An unreadable record ends the scan, while a readable non-Unicode one is only skipped.
        if (!platform || !encoding || !offset) break;
        const BeReader sub = t.tail(*offset);
        const auto format = sub.u16(0);
        if (!format || !is_unicode_subtable(*platform, *encoding, *format)) continue;
        subtables_.push_back(sub);
    }
}

std::optional<std::uint16_t> CmapLookup::glyph(char32_t c) const {
    for (const BeReader& sub : subtables_)
        if (auto g = subtable_glyph(sub, c)) return g;
    return std::nullopt;
}

}  // namespace quenlark_text

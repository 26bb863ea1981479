/*
 * Exercises the font-table layer from the bottom up: a bounds-checked big-endian reader, parsers
 * for the OS/2, post, head and hhea tables, cmap subtable lookups over hand-built bytes, face
 * validation on an embedded font, and vertical metrics with their process-wide cache. put16 and
 * put32 lay out subtables field by field in the byte order BeReader decodes. The cache test shares
 * state with earlier tests in the same process, so it first drives the cache to a known single
 * entry before counting.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/errors.h"
#include "fonts/embedded_fonts.h"
#include "fonts/font_db.h"
#include "text/cmap.h"
#include "text/ot_face.h"
#include "text/tables.h"
#include "text/vmetrics.h"

namespace {

using quenlark_text::BeReader;
using Bytes = std::vector<std::uint8_t>;

// Writes the high byte first, so 0x1234 becomes 0x12, 0x34.
void put16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
// Writes the upper half first, so 0x1F600 becomes 00 01 F6 00.
void put32(Bytes& b, std::uint32_t v) {
    put16(b, static_cast<std::uint16_t>(v >> 16));
    put16(b, static_cast<std::uint16_t>(v));
}

// Reads give an empty optional instead of throwing when any byte lies outside the buffer, and
// SIZE_MAX probes an offset whose end would overflow size_t.
TEST(BeReader, ReadsInsideAndRefusesOutside) {
    const Bytes b = {0x12, 0x34, 0xFF, 0xFE, 0x00};
    const BeReader r(b);
    EXPECT_EQ(r.u16(0), 0x1234);
    // 0xFFFE read as signed is -2.
    EXPECT_EQ(r.i16(2), -2);
    EXPECT_EQ(r.u32(0), 0x1234FFFEu);
    EXPECT_FALSE(r.u16(4).has_value());
    EXPECT_FALSE(r.u32(2).has_value());
    EXPECT_FALSE(r.u16(SIZE_MAX).has_value());
    // A range that doesn't fit wholly inside the five bytes gives an empty span, not a truncated
    // one.
    EXPECT_TRUE(r.slice(3, 5).empty());
    EXPECT_TRUE(r.tail(6).empty());
}

TEST(Os2Reader, FieldsPastAShortTableReadAsZero) {
    Bytes t(30, 0);
    t[1] = 4;              // version 4
    t[26] = 0, t[27] = 90;  // strikeout size
    // The strikeout position (offset 28) is only half inside.
    t[28] = 1;
    // Truncating after setting t[28] means a partial read would produce a non-zero strikeout
    // position, so the zero expected below shows the half-present field was dropped.
    t.resize(29);
    const auto os2 = quenlark_text::read_os2(BeReader(t));
    ASSERT_TRUE(os2);
    EXPECT_EQ(os2->version, 4);
    EXPECT_EQ(os2->strikeout_size, 90);
    EXPECT_EQ(os2->strikeout_position, 0);
    EXPECT_FALSE(os2->has_fs_selection);
    EXPECT_EQ(os2->typo_ascender, 0);
    // A completely empty table gives no result at all, unlike a short one.
    EXPECT_FALSE(quenlark_text::read_os2(BeReader()).has_value());
}

TEST(FixedTables, TooShortIsAbsent) {
    // Each buffer is one byte short of the fixed size these tables have in OpenType (32, 54 and 36
    // bytes).
    const Bytes short_post(31, 0), short_head(53, 0), short_hhea(35, 0);
    EXPECT_FALSE(quenlark_text::read_post(BeReader(short_post)));
    EXPECT_FALSE(quenlark_text::read_head(BeReader(short_head)));
    EXPECT_FALSE(quenlark_text::read_hhea(BeReader(short_hhea)));
}

// Format 4 with two segments: 'A'-'C' by delta, 'x'-'y' through the glyph array; plus the 0xFFFF end.
Bytes format4_subtable() {
    Bytes b;
    // Three segments give segCountX2 = 6 in the header.
    const std::uint16_t seg_count = 3;
    put16(b, 4), put16(b, 0), put16(b, 0);
    // segCountX2, then searchRange, entrySelector and rangeShift left zero.
    put16(b, seg_count * 2), put16(b, 0), put16(b, 0), put16(b, 0);
    put16(b, 'C'), put16(b, 'y'), put16(b, 0xFFFF);  // end codes
    put16(b, 0);                                      // pad
    put16(b, 'A'), put16(b, 'x'), put16(b, 0xFFFF);  // start codes
    // 10 - 'A' wraps modulo 65536, so 'A' + delta = 10 and 'C' = 12; the final delta of 1 maps
    // 0xFFFF to 0.
    put16(b, static_cast<std::uint16_t>(10 - 'A')), put16(b, 0), put16(b, 1);  // deltas: A -> 10
    // Range offsets: segment 1 points at the glyph array just after the offsets (2 entries ahead).
    put16(b, 0), put16(b, 4), put16(b, 0);
    // The glyph array: 'x' reads entry 0, and delta 0 leaves 40 unchanged; 'y' reads entry 1,
    // where 0 means the glyph is missing.
    put16(b, 40), put16(b, 0);  // 'x' -> 40, 'y' -> 0 (missing)
    return b;
}

TEST(CmapSubtables, Format4DeltaAndGlyphArray) {
    const Bytes t = format4_subtable();
    const BeReader r(t);
    EXPECT_EQ(quenlark_text::subtable_glyph(r, 'A'), 10);
    EXPECT_EQ(quenlark_text::subtable_glyph(r, 'C'), 12);
    EXPECT_EQ(quenlark_text::subtable_glyph(r, 'x'), 40);
    EXPECT_FALSE(quenlark_text::subtable_glyph(r, 'y'));
    // 'D' is not above the end code 'y' but is below that segment's start 'x', so it maps nowhere.
    EXPECT_FALSE(quenlark_text::subtable_glyph(r, 'D'));
    // A code point above 0xFFFF can't be in a format 4 table.
    EXPECT_FALSE(quenlark_text::subtable_glyph(r, 0x1F600));
    // Cut anywhere, lookups fail cleanly instead of reading past the end.
    for (std::size_t n = 0; n < t.size(); ++n) {
        // Every prefix of the subtable, from empty to one byte short.
        const Bytes cut(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n));
        (void)quenlark_text::subtable_glyph(BeReader(cut), 'x');
        // 40 may only come from a cut that still holds the glyph-array entry for 'x'.
        EXPECT_FALSE(quenlark_text::subtable_glyph(BeReader(cut), 'x') == 40 && n < t.size() - 2);
    }
}

TEST(CmapSubtables, Formats12And13) {
    for (std::uint16_t format : {12, 13}) {
        Bytes b;
        // Format, reserved, then the 32-bit length and language, both zero.
        put16(b, format), put16(b, 0), put32(b, 0), put32(b, 0);
        // numGroups = 2, each group being start, end and glyph as 32-bit values.
        put32(b, 2);
        put32(b, 0x41), put32(b, 0x43), put32(b, 5);
        put32(b, 0x1F600), put32(b, 0x1F602), put32(b, 100);
        const BeReader r(b);
        EXPECT_EQ(quenlark_text::subtable_glyph(r, 0x1F600), 100);
        // Format 12 adds the offset within the group (100 + 2), while format 13 maps the whole
        // range to one glyph.
        EXPECT_EQ(quenlark_text::subtable_glyph(r, 0x1F602), format == 12 ? 102 : 100);
        EXPECT_EQ(quenlark_text::subtable_glyph(r, 0x42), format == 12 ? 6 : 5);
        EXPECT_FALSE(quenlark_text::subtable_glyph(r, 0x44));
        // A group count that promises more than the table holds.
        Bytes lying = b;
        // Byte 15 is the low byte of numGroups, raising it from 2 to 200 groups when only 24 bytes
        // of groups exist.
        lying[15] = 200;
        EXPECT_FALSE(quenlark_text::subtable_glyph(BeReader(lying), 0x10FFFF));
    }
}

TEST(FaceValidity, RefusesNonFontsAndBadIndices) {
    const auto regular = quenlark::fonts::embedded::liberation_sans_regular();
    EXPECT_TRUE(quenlark_text::is_valid_face(regular, 0));
    // This single-face file has no face 1.
    EXPECT_FALSE(quenlark_text::is_valid_face(regular, 1));
    // Twelve bytes hold only the sfnt header, with no table directory.
    EXPECT_FALSE(quenlark_text::is_valid_face(regular.first(12), 0));
    const Bytes junk(1000, 0x5A);
    EXPECT_FALSE(quenlark_text::is_valid_face(junk, 0));
    EXPECT_FALSE(quenlark_text::is_valid_face({}, 0));
    EXPECT_EQ(quenlark_text::face_count(regular), 1u);
    EXPECT_EQ(quenlark_text::face_count(junk), 0u);
}

quenlark_core::FontData fresh_regular() {
    // Copies the embedded bytes into a new buffer on each call, so every FontData is a separate
    // cache key.
    return {quenlark::fonts::copy_bytes(quenlark::fonts::embedded::liberation_sans_regular()), 0};
}

TEST(VMetrics, EmbeddedRegularAtSize10) {
    // Exact equality, so any change to how the tables are scaled or rounded shows up here.
    const auto m = quenlark_text::font_vmetrics(fresh_regular(), 10.0f);
    EXPECT_EQ(m.ascent, 9.052734375f);
    EXPECT_EQ(m.descent, 2.119140625f);
    EXPECT_EQ(m.line_gap, 0.3271484375f);
    EXPECT_EQ(m.underline_offset, 0.3271484375f);
    EXPECT_EQ(m.underline_thickness, 0.732421875f);
    EXPECT_EQ(m.strikeout_offset, -2.587890625f);
    EXPECT_EQ(m.strikeout_thickness, 0.498046875f);
}

TEST(VMetrics, CacheHoldsAtMost64AndClearsForThe65th) {
    // Other tests in this process may have left entries: start from the moment a new font empties the cache,
    // which leaves it holding that font alone.
    std::vector<quenlark_core::FontData> fonts;
    // Each fresh buffer is a new key, and once the cache is full a new key empties it, so the loop
    // stops with exactly one entry.
    do {
        fonts.clear();
        fonts.push_back(fresh_regular());
        quenlark_text::font_vmetrics(fonts.back(), 10.0f);
    } while (quenlark_text::raw_vmetrics_cache_size() != 1);
    // 63 more distinct fonts bring the count to 64.
    for (int i = 1; i < 64; ++i) {
        fonts.push_back(fresh_regular());
        quenlark_text::font_vmetrics(fonts.back(), 10.0f);
    }
    EXPECT_EQ(quenlark_text::raw_vmetrics_cache_size(), quenlark_text::kRawVMetricsCacheLimit);
    // A hit on an existing entry at the limit doesn't clear the cache.
    quenlark_text::font_vmetrics(fonts[3], 10.0f);  // present: no clearing
    EXPECT_EQ(quenlark_text::raw_vmetrics_cache_size(), 64u);
    fonts.push_back(fresh_regular());
    // The 65th distinct buffer clears all entries, then stores itself.
    quenlark_text::font_vmetrics(fonts[64], 10.0f);
    EXPECT_EQ(quenlark_text::raw_vmetrics_cache_size(), 1u);
    EXPECT_FALSE(quenlark_text::raw_vmetrics_cached(fonts[0]));
    EXPECT_TRUE(quenlark_text::raw_vmetrics_cached(fonts[64]));
    // Two FontData sharing one buffer share one entry.
    const quenlark_core::FontData alias{fonts[64].data, 0};
    quenlark_text::font_vmetrics(alias, 12.0f);
    EXPECT_EQ(quenlark_text::raw_vmetrics_cache_size(), 1u);
}

TEST(VMetrics, InvalidFontThrowsAndLeavesTheCacheUsable) {
    const quenlark_core::FontData junk{std::make_shared<const quenlark_core::Bytes>(64, std::uint8_t{1}), 0};
    EXPECT_THROW(quenlark_text::font_vmetrics(junk, 10.0f), quenlark::InternalError);
    // A font that fails to parse leaves no cache entry behind.
    EXPECT_FALSE(quenlark_text::raw_vmetrics_cached(junk));
    // Size 0 scales every metric to zero.
    const auto m = quenlark_text::font_vmetrics(fresh_regular(), 0.0f);
    EXPECT_EQ(m.ascent, 0.0f);
    EXPECT_EQ(m.strikeout_offset, 0.0f);
}

}  // namespace

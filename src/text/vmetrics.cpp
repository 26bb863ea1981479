/*
 * Derives a face's ascender, descender, line gap and its underline and strikeout rules from its
 * hhea, OS/2 and post tables in font units, then scales them to a point size. font_vmetrics keeps
 * the unscaled record in a mutex-guarded, process-wide map keyed by the font buffer's address, and
 * reads tables only on a miss. Each entry holds a shared reference to its buffer, so that address
 * cannot be freed and reused by other bytes while the entry lives. A full map is emptied rather
 * than trimmed.
 */
#include "text/vmetrics.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "text/tables.h"

namespace quenlark_text {

namespace {

struct LineMetrics {
    float ascender, descender, line_gap;
};

bool uses_typo_metrics(const Os2Table& os2) {
    // Typo metrics win only from OS/2 version 4 on, and only when the selection flags lay inside
    // the table with their bit 7 set.
    return os2.version >= 4 && os2.has_fs_selection && (os2.fs_selection & (1u << 7)) != 0;
}

LineMetrics line_metrics(const HheaTable& hhea, const std::optional<Os2Table>& os2) {
    if (os2 && uses_typo_metrics(*os2))
        return {float(os2->typo_ascender), float(os2->typo_descender), float(os2->typo_line_gap)};
    int ascender = hhea.ascender, descender = hhea.descender, line_gap = hhea.line_gap;
    if (os2) {
        // A zero hhea value is filled from OS/2: the typo value if it is nonzero, else the win
        // value. Win descent is stored positive, so hhea descender 0, typo 0 and win descent 250
        // give -250.
        if (ascender == 0) ascender = os2->typo_ascender != 0 ? int(os2->typo_ascender) : int(os2->win_ascent);
        if (descender == 0) descender = os2->typo_descender != 0 ? int(os2->typo_descender) : -int(os2->win_descent);
        // The line gap is replaced when either hhea value was zero: it becomes the typo gap if any
        // typo value is set, and 0 otherwise.
        if (hhea.ascender == 0 || hhea.descender == 0)
            line_gap = (os2->typo_ascender != 0 || os2->typo_descender != 0) ? os2->typo_line_gap : 0;
    }
    return {float(ascender), float(descender), float(line_gap)};
}

struct CacheEntry {
    quenlark_core::SharedBytes bytes;  // keeps the key's address from being reused by another buffer
    RawVMetrics raw;
};

struct RawCache {
    std::mutex mutex;
    std::unordered_map<const quenlark_core::Bytes*, CacheEntry> entries;
};

RawCache& raw_cache() {
    static RawCache cache;
    return cache;
}

}  // namespace

RawVMetrics read_raw_vmetrics(const OtFace& face) {
    RawVMetrics r;
    const float upem = static_cast<float>(face.units_per_em());
    r.units_per_em = upem;
    // The face passed the validity check, so hhea holds its fixed part.
    const auto hhea = read_hhea(face.table(HB_TAG('h', 'h', 'e', 'a')).reader()).value_or(HheaTable{});
    const auto os2 = read_os2(face.table(HB_TAG('O', 'S', '/', '2')).reader());
    const auto post = read_post(face.table(HB_TAG('p', 'o', 's', 't')).reader());
    const LineMetrics lines = line_metrics(hhea, os2);
    r.ascender = lines.ascender;
    r.descender = lines.descender;
    r.line_gap = lines.line_gap;
    if (post) {
        r.underline_position = post->underline_position;
        r.underline_thickness = post->underline_thickness;
    } else {
        // Without post, the underline sits a tenth of an em below the baseline and is a twentieth
        // thick: -100 and 50 at 1000 units.
        r.underline_position = -0.1f * upem;
        r.underline_thickness = 0.05f * upem;
    }
    if (os2) {
        r.strikeout_position = os2->strikeout_position;
        r.strikeout_thickness = os2->strikeout_size;
    } else {
        r.strikeout_position = 0.25f * upem;
        r.strikeout_thickness = 0.05f * upem;
    }
    return r;
}

VMetrics scale_vmetrics(const RawVMetrics& raw, float size) {
    // s is points per font unit. Y-up values are negated where VMetrics wants y-down offsets or a
    // positive descent: descender -200 at 1000 units and size 10 gives descent 2.
    const float s = size / raw.units_per_em;
    VMetrics v;
    v.ascent = raw.ascender * s;
    v.descent = -(raw.descender * s);
    v.line_gap = raw.line_gap * s;
    v.underline_offset = -(raw.underline_position * s);
    v.underline_thickness = raw.underline_thickness * s;
    v.strikeout_offset = -(raw.strikeout_position * s);
    v.strikeout_thickness = raw.strikeout_thickness * s;
    return v;
}

VMetrics font_vmetrics(const quenlark_core::FontData& font, float size) {
    RawCache& cache = raw_cache();
    std::lock_guard lock(cache.mutex);
    const quenlark_core::Bytes* key = font.data.get();
    auto it = cache.entries.find(key);
    if (it == cache.entries.end()) {
        if (cache.entries.size() >= kRawVMetricsCacheLimit) cache.entries.clear();
        // The face is opened only on a miss, and a throw here leaves the map with no entry for it.
        const OtFace face = open_or_throw(font);
        it = cache.entries.emplace(key, CacheEntry{font.data, read_raw_vmetrics(face)}).first;
    }
    return scale_vmetrics(it->second.raw, size);
}

std::size_t raw_vmetrics_cache_size() {
    RawCache& cache = raw_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

bool raw_vmetrics_cached(const quenlark_core::FontData& font) {
    RawCache& cache = raw_cache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.contains(font.data.get());
}

}  // namespace quenlark_text

// Vertical metrics and decoration rules of a face, scaled to a size. The unscaled values are read once per
// font buffer and kept in a small process-wide cache keyed by the buffer's identity.
#pragma once

#include <cstddef>

#include "core/scene.h"
#include "text/ot_face.h"

namespace quenlark_text {

// Font units, y up.
struct RawVMetrics {
    float units_per_em = 0.0f;
    float ascender = 0.0f;
    float descender = 0.0f;
    float line_gap = 0.0f;
    float underline_position = 0.0f;
    float underline_thickness = 0.0f;
    float strikeout_position = 0.0f;
    float strikeout_thickness = 0.0f;
};

// Points; ascent and descent are distances from the baseline, the offsets are signed y down.
struct VMetrics {
    float ascent = 0.0f;
    float descent = 0.0f;
    float line_gap = 0.0f;
    float underline_offset = 0.0f;
    float underline_thickness = 0.0f;
    float strikeout_offset = 0.0f;
    float strikeout_thickness = 0.0f;
};

RawVMetrics read_raw_vmetrics(const OtFace& face);
VMetrics scale_vmetrics(const RawVMetrics& raw, float size);

// Throws the internal error "invalid font data" for a face that cannot be opened.
VMetrics font_vmetrics(const quenlark_core::FontData& font, float size);

// The cache bound: a new font arriving while this many are held empties the cache first.
inline constexpr std::size_t kRawVMetricsCacheLimit = 64;
// Introspection for tests.
std::size_t raw_vmetrics_cache_size();
bool raw_vmetrics_cached(const quenlark_core::FontData& font);

}  // namespace quenlark_text

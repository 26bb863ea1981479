#include "data/color_mapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/errors.h"
#include "common/number_array.h"
#include "core/lut_index.h"

namespace quenlark::data {

namespace {

// Values are placed a chunk at a time: the memory 2 KiB ahead is asked for first (see number_array.h), and
// values of a non-linear norm are scaled into a buffer (library calls), then placed like linear ones.
constexpr std::size_t kChunk = 256;
constexpr float kNoPosition = std::numeric_limits<float>::quiet_NaN();

bool is_finite(double s) { return std::fabs(s) <= std::numeric_limits<double>::max(); }

// The normalised position of a scaled value: (scaled - lo) / span limited to [0, 1], as f32.
float position(double scaled, double lo, double span) {
    double q = (scaled - lo) / span;
    q = q < 0.0 ? 0.0 : q;  // NaN stays NaN
    q = q > 1.0 ? 1.0 : q;
    return static_cast<float>(q);
}

// The rule for one scaled value: its position and entry, or no position and kNoEntry when it is not finite.
void place_one(double s, double lo, double span, float& position_out, std::uint16_t& entry_out) {
    const bool placed = is_finite(s);
    const float t = position(s, lo, span);
    position_out = placed ? t : kNoPosition;
    entry_out = placed ? static_cast<std::uint16_t>(quenlark_core::lut_index(t)) : ColorMapper::kNoEntry;
}

#if defined(__SSE2__)
// The same rule four values at a time, without a branch (GCC leaves the comparisons of the scalar rule as
// branches, since they could raise floating-point exceptions). SSE2 is part of every x86-64 processor. Each
// step is the scalar operation on four lanes; min and max take their operands in the order that keeps the
// scalar selects' treatment of NaN and -0.0: max(a, b) is a > b ? a : b, so max(0, q) is q < 0 ? 0 : q.
// Returns how many values it placed (a multiple of four); the rest are left to place_one.
std::size_t place_by_four(const double* s, std::size_t n, double lo_value, double span_value, float* positions,
                          std::uint16_t* entries) {
    const __m128d lo = _mm_set1_pd(lo_value), span = _mm_set1_pd(span_value);
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    const __m128 zero_f = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 no_position = _mm_set1_ps(kNoPosition);
    const __m128i no_entry = _mm_set1_epi32(ColorMapper::kNoEntry);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128d s0 = _mm_loadu_pd(s + i), s1 = _mm_loadu_pd(s + i + 2);
        const __m128d finite0 = _mm_cmple_pd(_mm_and_pd(s0, magnitude), largest);
        const __m128d finite1 = _mm_cmple_pd(_mm_and_pd(s1, magnitude), largest);
        const __m128 placed = _mm_shuffle_ps(_mm_castpd_ps(finite0), _mm_castpd_ps(finite1), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128d q0 = _mm_min_pd(one, _mm_max_pd(zero, _mm_div_pd(_mm_sub_pd(s0, lo), span)));
        const __m128d q1 = _mm_min_pd(one, _mm_max_pd(zero, _mm_div_pd(_mm_sub_pd(s1, lo), span)));
        const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(q0), _mm_cvtpd_ps(q1));
        // lut_index: t * 255 limited to [0, 255] (NaN gives 0), truncated, plus one from a fraction of 0.5 up.
        const __m128 scaled = _mm_min_ps(_mm_max_ps(_mm_mul_ps(t, top), zero_f), top);
        const __m128i whole = _mm_cvttps_epi32(scaled);
        const __m128 round_up = _mm_cmpge_ps(_mm_sub_ps(scaled, _mm_cvtepi32_ps(whole)), half);
        const __m128i entry = _mm_sub_epi32(whole, _mm_castps_si128(round_up));
        const __m128i placed_i = _mm_castps_si128(placed);
        const __m128i chosen = _mm_or_si128(_mm_and_si128(placed_i, entry), _mm_andnot_si128(placed_i, no_entry));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(entries + i), _mm_packs_epi32(chosen, chosen));
        _mm_storeu_ps(positions + i, _mm_or_ps(_mm_and_ps(placed, t), _mm_andnot_ps(placed, no_position)));
    }
    return i;
}
#endif

void place_scaled(const double* scaled, std::size_t n, double lo, double span, float* positions,
                  std::uint16_t* entries) {
    std::size_t done = 0;
#if defined(__SSE2__)
    done = place_by_four(scaled, n, lo, span, positions, entries);
#endif
    for (std::size_t i = done; i < n; ++i) place_one(scaled[i], lo, span, positions[i], entries[i]);
}

}  // namespace

ColorMapper::ColorMapper(std::span<const std::uint8_t> lut, std::string_view norm, double vmin, double vmax)
    : lut_(lut), norm_(ScaleFn::parse(norm)) {
    lo_ = norm_(vmin);
    const double hi = norm_(vmax);
    span_ = lo_ < hi ? hi - lo_ : 1.0;
}

void ColorMapper::check_entry(std::uint32_t entry) const {
    const std::size_t at = 4 * std::size_t{entry};
    if (at + 4 <= lut_.size()) return;
    for (std::size_t k = 0; k < 4; ++k) quenlark::checked_at(lut_, at + k);
}

std::optional<ColorMapper::Mapped> ColorMapper::map(double v) const {
    float t;
    std::uint16_t entry;
    place_one(norm_(v), lo_, span_, t, entry);
    if (entry == kNoEntry) return std::nullopt;
    check_entry(entry);
    const std::uint8_t* c = lut_.data() + 4 * std::size_t{entry};
    return Mapped{{c[0], c[1], c[2], c[3]}, t};
}

void ColorMapper::place(std::span<const double> values, std::span<float> positions,
                        std::span<std::uint16_t> entries) const {
    const bool linear = norm_.kind == ScaleFn::Kind::Linear;
    double scaled[kChunk];
    for (std::size_t from = 0; from < values.size(); from += kChunk) {
        const std::size_t n = std::min(kChunk, values.size() - from);
        const double* v = values.data() + from;
        for (std::size_t k = 0; k < n; k += kCacheLine / sizeof(double)) quenlark::prefetch_ahead(v + k);
        if (!linear) {
            for (std::size_t k = 0; k < n; ++k) scaled[k] = norm_(v[k]);
            v = scaled;
        }
        place_scaled(v, n, lo_, span_, positions.data() + from, entries.data() + from);
    }
}

void ColorMapper::entries(std::span<const double> values, std::span<std::uint16_t> out) const {
    constexpr std::size_t kBlock = 1024;
    float positions[kBlock];
    for (std::size_t from = 0; from < values.size(); from += kBlock) {
        const std::size_t n = std::min(kBlock, values.size() - from);
        place(values.subspan(from, n), {positions, n}, out.subspan(from, n));
        if (whole_table()) continue;
        for (std::size_t k = from; k < from + n; ++k)
            if (out[k] != kNoEntry) check_entry(out[k]);
    }
}

std::array<std::uint32_t, ColorMapper::kNoEntry + 1> ColorMapper::packed_colors() const {
    std::array<std::uint32_t, kNoEntry + 1> colors{};
    const std::size_t held = std::min<std::size_t>(lut_.size() / 4, kNoEntry);
    for (std::size_t i = 0; i < held; ++i) std::memcpy(&colors[i], lut_.data() + 4 * i, 4);
    return colors;
}

}  // namespace quenlark::data

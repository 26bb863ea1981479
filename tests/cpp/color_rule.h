// The value-to-colour rule written out one value at a time, and a table of values that probe its edges:
// the reference that the block mapping of colour mappers and colormapped images must match bit for bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/numeric.h"
#include "data/scale_fn.h"

namespace quenlark_test {

struct RulePlacement {
    float t;             // the field value: the position, or the quiet NaN for a value without colour
    std::uint16_t entry;  // 0 to 255, or 256 for a value without colour
};

// A norm and vmin/vmax as the rule reads them: lo = S(vmin), span = S(vmax) - lo when lo < S(vmax), else 1.
struct RuleMapping {
    quenlark::data::ScaleFn norm;
    double lo, span;

    RuleMapping(const char* name, double vmin, double vmax) : norm(quenlark::data::ScaleFn::parse(name)) {
        lo = norm(vmin);
        const double hi = norm(vmax);
        span = lo < hi ? hi - lo : 1.0;
    }

    RulePlacement place(double v) const {
        const double s = norm(v);
        if (!std::isfinite(s)) return {std::numeric_limits<float>::quiet_NaN(), 256};
        double q = (s - lo) / span;
        if (q < 0.0) q = 0.0;
        if (q > 1.0) q = 1.0;
        const float t = static_cast<float>(q);
        const auto index = quenlark::saturating_cast<std::uint32_t>(std::round(t * 255.0f));
        return {t, static_cast<std::uint16_t>(std::min<std::uint32_t>(index, 255))};
    }
};

inline std::uint32_t bits_of(float f) { return std::bit_cast<std::uint32_t>(f); }

// Non-finite values (NaNs of either sign, with payloads, signalling), zeros of both signs, subnormals, the
// extremes of the format, values at and beside the domain edges of the norms, positions whose product with
// 255 lands exactly on a half (and the floats beside them), and a spread over [-60, 120].
inline std::vector<double> edge_values() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double smallest = std::numeric_limits<double>::denorm_min();
    constexpr double normal = std::numeric_limits<double>::min();
    std::vector<double> v{std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}),
                          std::bit_cast<double>(std::uint64_t{0xFFF8000000000ABC}),
                          inf, -inf, 0.0, -0.0, smallest, -smallest, normal - smallest, -(normal - smallest), normal,
                          -normal, largest, -largest, 1e300, -1e300, 1e-300, -1e-300, 0.5, 1.0, -1.0,
                          std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), 2.0, 10.0, 100.0, 1000.0, 0.001, 0.999,
                          1e-12, 1.0 - 1e-12, 0.01, -0.01, 50.0, -50.0, 5.0, 3.0, -3.0};
    for (int k = 0; k <= 255; ++k) {
        float t = (static_cast<float>(k) + 0.5f) / 255.0f;
        for (int step = 0; step < 2; ++step) t = std::nextafter(t, 0.0f);
        for (int step = 0; step < 5; ++step, t = std::nextafter(t, 2.0f)) v.push_back(t);
        v.push_back(k / 255.0);
    }
    for (int k = 0; k < 600; ++k) v.push_back(-60.0 + k * 0.3);
    return v;
}

// Values at and beside the edges between entries of a mapping, in data units (linear norms).
inline std::vector<double> entry_edges(double lo, double span) {
    std::vector<double> v;
    for (int k = 0; k <= 255; ++k) {
        double x = lo + span * ((k + 0.5) / 255.0);
        x = std::nextafter(std::nextafter(x, -INFINITY), -INFINITY);
        for (int step = 0; step < 5; ++step, x = std::nextafter(x, INFINITY)) v.push_back(x);
    }
    return v;
}

}  // namespace quenlark_test

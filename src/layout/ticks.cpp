#include "layout/ticks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "common/format_number.h"
#include "common/numeric.h"

namespace quenlark_layout::ticks {

namespace {

// Integers beyond this are not all representable: counting k upward by 1.0 could stand still.
constexpr double kExactIntegerLimit = 9007199254740992.0;  // 2^53

// The budget n: max_ticks when it is at least 3 (bounded), else 2.
double tick_budget(std::uint32_t max_ticks) {
    if (max_ticks < 3) return 2.0;
    return static_cast<double>(std::min(max_ticks, kMaxTickBudget));
}

bool is_zero_infinite_or_nan(double v) { return v == 0.0 || !std::isfinite(v); }

// Noise of k * step removed by keeping 12 significant digits (3 * 0.2 becomes 0.6); zeros become +0.0.
double clean_value(double v) {
    if (v == 0.0) return 0.0;
    if (!std::isfinite(v)) return v;
    const double e = std::floor(std::log10(std::fabs(v)));
    // An integer power, by repeated squaring and the reciprocal for negative exponents. pow() rounds
    // 10^-23 and beyond differently, and then cleans 1e34 into the double above it.
    const double p = __builtin_powi(10.0, static_cast<int>(11.0 - e));
    if (!std::isfinite(p) || p == 0.0) return v;
    return quenlark::round_half_away(v * p) / p;
}

std::string label_for(double value, int decimals) {
    if (value == 0.0) value = 0.0;  // -0.0 is written as 0
    std::string text = quenlark::format_fixed(value, decimals);
    // A negative value that rounds to zero is written without its sign.
    if (text.size() > 1 && text[0] == '-' && text[1] == '0' &&
        std::string_view(text).substr(1).find_first_not_of("0.") == std::string_view::npos)
        text.erase(0, 1);
    return text;
}

// The step the labels are written for: that of the NaN-ignoring bounds of vmin and vmax.
double label_step(double vmin, double vmax, double n) {
    const double span = std::fmax(vmin, vmax) - std::fmin(vmin, vmax);
    if (std::isnan(span)) return 1.0;
    return nice_step(span, n);
}

std::vector<Tick> labelled(std::initializer_list<double> values, int decimals) {
    std::vector<Tick> out;
    for (const double v : values) out.push_back({v, label_for(v, decimals)});
    return out;
}

}  // namespace

double nice_step(double span, double n) {
    if (is_zero_infinite_or_nan(span)) return 1.0;
    const double raw = span / n;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        const double step = factor * mag;
        if (span / step <= (n - 1.0) + 1e-9) return step;
    }
    return 10.0 * mag;
}

int label_decimals(double step) {
    if (is_zero_infinite_or_nan(step)) return 0;
    double scale = 1.0;  // 10^x, exact for every x used here
    for (int x = 0; x <= 17; ++x, scale *= 10.0) {
        const double d = std::fabs(step) * scale;
        if (d >= 0.999999999 && std::fabs(d - quenlark::round_half_away(d)) < d * 1e-6) return x;
    }
    return 17;
}

std::vector<Tick> nice_ticks(double vmin, double vmax, std::uint32_t max_ticks) {
    const double n = tick_budget(max_ticks);
    const double lo = vmax < vmin ? vmax : vmin;
    const double hi = vmax < vmin ? vmin : vmax;
    const int decimals = label_decimals(label_step(vmin, vmax, n));

    if (!std::isfinite(lo) || !std::isfinite(hi) || vmin == vmax) return labelled({lo}, decimals);

    const double step = nice_step(hi - lo, n);
    const double k0 = std::ceil((lo - step * 1e-9) / step);
    const double k1 = std::floor((hi + step * 1e-9) / step);
    // A span that overflowed (step 1.0 over the whole double range), a step that underflowed to zero, or an
    // interval so narrow that its multiples of the step lie beyond 2^53 cannot be listed one by one: the
    // bounds themselves are the ticks, as when no multiple lies inside. The step keeps the count near n, so
    // the last test only guards against a count the budget did not foresee.
    const bool countable = step > 0.0 && std::isfinite(k0) && std::isfinite(k1) &&
                           std::fabs(k0) < kExactIntegerLimit && std::fabs(k1) < kExactIntegerLimit &&
                           k1 - k0 <= n + 1.0;
    if (!countable || k1 < k0) return labelled({lo, hi}, decimals);

    std::vector<Tick> out;
    out.reserve(static_cast<std::size_t>(k1 - k0) + 1);
    for (double k = k0; k < k1 + 0.5; k += 1.0) {
        const double v = clean_value(step * k);
        out.push_back({v, label_for(v, decimals)});
    }
    return out;
}

}  // namespace quenlark_layout::ticks

#include "layout/ticks.h"

#include <algorithm>
#include <array>
#include <charconv>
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

// Ascending ticks have non-decreasing values and labels, so a repeat is always between neighbours.
bool repeats_a_value_or_label(const std::vector<Tick>& ticks) {
    for (std::size_t i = 1; i < ticks.size(); ++i)
        if (ticks[i].value == ticks[i - 1].value || ticks[i].label == ticks[i - 1].label) return true;
    return false;
}

// |value - the number its label shows|: how well a tick carries its label.
double label_error(const Tick& t) {
    double shown = 0.0;
    std::from_chars(t.label.data(), t.label.data() + t.label.size(), shown);
    return std::fabs(t.value - shown);
}

// One tick per label: of neighbours that share a label, the one nearest the number it shows (the first on
// a tie). Labels capped at 17 decimals cannot tell apart ticks closer than 1e-17.
std::vector<Tick> one_tick_per_label(std::vector<Tick> ticks) {
    std::vector<Tick> out;
    for (Tick& t : ticks) {
        if (!out.empty() && out.back().label == t.label) {
            if (label_error(t) < label_error(out.back())) out.back() = std::move(t);
            continue;
        }
        out.push_back(std::move(t));
    }
    return out;
}

// The ticks without repeated values or labels; ticks that repeat neither are returned as they are.
// Cleaning keeps 12 significant digits, so a step finer than that collapses neighbouring multiples onto one
// value, which may even lie outside the interval: the distinct values inside it (within the tick range's
// slack) stay, one per label. When fewer than two remain, the bounds themselves stand in, as when no
// multiple of the step lies inside, unless they too share their label.
std::vector<Tick> distinct_ticks(std::vector<Tick> ticks, double lo, double hi, double slack, int decimals) {
    if (!repeats_a_value_or_label(ticks)) return ticks;
    std::erase_if(ticks, [&](const Tick& t) { return t.value < lo - slack || t.value > hi + slack; });
    const auto same_value = [](const Tick& a, const Tick& b) { return a.value == b.value; };
    ticks.erase(std::unique(ticks.begin(), ticks.end(), same_value), ticks.end());
    ticks = one_tick_per_label(std::move(ticks));
    if (ticks.size() >= 2) return ticks;
    std::vector<Tick> bounds = one_tick_per_label(labelled({lo, hi}, decimals));
    return bounds.size() > ticks.size() ? bounds : ticks;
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
    if (!countable || k1 < k0) return one_tick_per_label(labelled({lo, hi}, decimals));

    std::vector<Tick> out;
    out.reserve(static_cast<std::size_t>(k1 - k0) + 1);
    for (double k = k0; k < k1 + 0.5; k += 1.0) {
        const double v = clean_value(step * k);
        out.push_back({v, label_for(v, decimals)});
    }
    return distinct_ticks(std::move(out), lo, hi, step * 1e-9, decimals);
}

}  // namespace quenlark_layout::ticks

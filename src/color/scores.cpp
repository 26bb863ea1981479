#include "color/scores.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "color/colorspace.h"

namespace quenlark_color::scores {
namespace {

constexpr double kDistinct = 1e-9;

// All entries of a short table, else 16 entries at floor(k (n - 1) / 15): the first and the last always.
std::vector<Rgb> safety_samples(std::span<const Rgb> table) {
    const std::size_t n = table.size();
    if (n < 17) return {table.begin(), table.end()};
    std::vector<Rgb> out;
    out.reserve(16);
    for (std::size_t k = 0; k < 16; ++k) out.push_back(table[k * (n - 1) / 15]);
    return out;
}

// Pairs whose colours differ in the unsimulated samples; a pair of equal colours (the two ends of a cyclic
// map, a repeated entry) would make any table look perfectly safe.
struct Pair {
    std::size_t i, j;
};

std::vector<Pair> distinct_pairs(const std::vector<Rgb>& samples, double& least) {
    std::vector<Pair> pairs;
    least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        for (std::size_t j = i + 1; j < samples.size(); ++j) {
            const double d = colorspace::cam16ucs_distance(samples[i], samples[j]);
            if (d > kDistinct) {
                pairs.push_back({i, j});
                least = std::min(least, d);
            }
        }
    }
    return pairs;
}

// The least distance over the given pairs; NaN distances never win over a number.
double least_distance(const std::vector<Rgb>& samples, const std::vector<Pair>& pairs) {
    double least = std::numeric_limits<double>::infinity();
    for (const Pair& p : pairs) {
        const double d = colorspace::cam16ucs_distance(samples[p.i], samples[p.j]);
        if (d < least) least = d;
    }
    return least;
}

}  // namespace

double cvd_safety_ratio(std::span<const Rgb> table, cvd::CvdKind kind) {
    if (table.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    std::vector<Rgb> samples = safety_samples(table);
    double base = 0.0;
    const std::vector<Pair> pairs = distinct_pairs(samples, base);
    if (pairs.empty()) return 1.0;
    for (Rgb& s : samples) s = cvd::simulate(s, kind);
    const double sim = least_distance(samples, pairs);
    const double ratio = sim / base;
    if (std::isnan(ratio)) return ratio;
    return std::clamp(ratio, 0.0, 1.0);
}

double perceptual_uniformity(std::span<const Rgb> table) {
    const std::size_t n = table.size();
    if (n < 3) return 0.0;
    std::vector<double> steps(n - 1);
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        steps[i] = colorspace::cam16ucs_distance(table[i], table[i + 1]);
        sum += steps[i];
    }
    const double count = static_cast<double>(n - 1);
    const double mean = sum / count;
    if (mean <= kDistinct) return 0.0;
    double squares = 0.0;
    for (double d : steps) squares += (d - mean) * (d - mean);
    return std::sqrt(squares / count) / mean;
}

}  // namespace quenlark_color::scores

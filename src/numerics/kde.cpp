#include "numerics/kde.h"

#include <cmath>

namespace quenlark::numerics {

namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;

double population_variance(std::span<const double> samples) {
    const double n = static_cast<double>(samples.size());
    double sum = 0.0;
    for (const double s : samples) sum += s;
    const double mean = sum / n;
    double squares = 0.0;
    for (const double s : samples) squares += (s - mean) * (s - mean);
    return squares / n;
}

// Sum of the kernel terms at g, in sample order. exp() of anything below about -745.13 rounds to +0, so
// skipping those terms leaves the sum bit for bit unchanged and saves the call for samples far from g.
double kernel_sum(double g, std::span<const double> samples, double h) {
    constexpr double kExpUnderflow = -746.0;
    double sum = 0.0;
    for (const double s : samples) {
        const double z = (g - s) / h;
        const double e = -0.5 * (z * z);
        if (e < kExpUnderflow) continue;
        sum += std::exp(e);
    }
    return sum;
}

}  // namespace

double kde_bandwidth(std::span<const double> samples, double bandwidth) {
    if (bandwidth > 0.0) return bandwidth;
    const double n = static_cast<double>(samples.size());
    const double h = std::pow(n, -0.2) * std::sqrt(population_variance(samples));
    return h > 0.0 ? h : 1.0;
}

std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid, double bandwidth) {
    std::vector<double> density(grid.size(), 0.0);
    if (samples.empty()) return density;
    const double h = kde_bandwidth(samples, bandwidth);
    const double norm = 1.0 / (h * static_cast<double>(samples.size()) * kSqrtTwoPi);
    for (std::size_t i = 0; i < grid.size(); ++i) density[i] = norm * kernel_sum(grid[i], samples, h);
    return density;
}

}  // namespace quenlark::numerics

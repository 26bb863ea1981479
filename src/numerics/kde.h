// Gaussian kernel density estimate of one-dimensional samples, summed directly (no binning).
#pragma once

#include <span>
#include <vector>

namespace quenlark::numerics {

// The kernel width: `bandwidth` when it is positive, else Scott's rule n^(-1/5) * sigma with the
// population standard deviation, and 1.0 when that is not positive (equal samples) or not a number.
double kde_bandwidth(std::span<const double> samples, double bandwidth);

// The density at each grid point, in grid order; zeros when there is no sample. Non-finite samples and
// grid points are not filtered: they carry into the results.
std::vector<double> gaussian_kde(std::span<const double> samples, std::span<const double> grid, double bandwidth);

}  // namespace quenlark::numerics

/*
 * Checks that histogram puts each value in the bin whose returned edges hold it, feeding one probe
 * per call across several ranges and bin counts, and that values outside the range land in no bin.
 */
#include "numerics/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using quenlark::numerics::histogram;

namespace {

// Decimal fractions k / 1000 and their neighbours: where (v - lo) / w and lo + w * i round apart.
std::vector<double> probes(double lo, double hi) {
    std::vector<double> v;
    for (int k = 0; k <= 1000; ++k) {
        const double x = lo + (hi - lo) * k / 1000.0;
        v.push_back(x);
        v.push_back(std::nextafter(x, -INFINITY));
        v.push_back(std::nextafter(x, INFINITY));
    }
    return v;
}

}  // namespace

TEST(Histogram, EveryCountedValueLiesWithinItsReturnedEdges) {
    const double ranges[][2] = {{0.0, 1.0}, {-0.3, 0.7}, {1e-3, 2.5e-3}, {-17.0, 4.1}, {0.1, 0.3}};
    for (const auto& r : ranges) {
        const std::vector<double> values = probes(r[0], r[1]);
        for (std::uint32_t bins : {1u, 3u, 7u, 10u, 20u, 49u, 100u, 333u, 1000u}) {
            std::size_t total = 0;
            for (const double v : values) {
                const auto h = histogram(std::span(&v, 1), bins, std::array{r[0], r[1]}, false);
                for (std::size_t i = 0; i < bins; ++i) {
                    // A lone value should fill one bin; each non-empty bin is checked and counted.
                    if (h.counts[i] == 0.0) continue;
                    ++total;
                    EXPECT_LE(h.edges[i], v) << bins << " bins, value " << v;
                    // The last bin is closed on the right, so hi itself belongs to it.
                    if (i + 1 < bins) EXPECT_LT(v, h.edges[i + 1]) << bins << " bins, value " << v;
                    else EXPECT_LE(v, r[1]);
                }
            }
            std::size_t inside = 0;
            for (const double v : values) inside += (v >= r[0] && v <= r[1]);
            // Neighbours just outside the range must be counted nowhere, and no value may be
            // counted twice.
            EXPECT_EQ(total, inside) << bins;
        }
    }
}

TEST(Histogram, DecimalValueOnAnEdgeThatRoundsUp) {
    const double v = 0.85;
    const auto h = histogram(std::span(&v, 1), 20, std::array{0.0, 1.0}, false);
    // Edge 17 lies above 0.85, so the value must fall in bin 16, not 17.
    ASSERT_GT(h.edges[17], 0.85);
    EXPECT_EQ(h.counts[16], 1.0);
}

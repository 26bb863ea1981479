#include "numerics/contourf.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/errors.h"
#include "common/numeric.h"
#include "numerics/alloc_guard.h"
#include "numerics/grid_check.h"

namespace quenlark::numerics {

namespace {

// Index of the band holding v: the first inner edge above v ends the search; the outermost edge is never
// compared, so the last band also takes values slightly above it.
std::size_t band_of(double v, std::span<const double> edges) {
    const std::size_t n = edges.size();
    for (std::size_t k = 1; k + 1 < n; ++k)
        if (edges[k] > v) return k - 1;
    return n - 2;
}

void paint(std::uint8_t* pixel, std::size_t band, std::span<const std::uint8_t> band_lut) {
    for (std::size_t k = 0; k < 4; ++k) pixel[k] = checked_at(band_lut, 4 * band + k);
}

// Rows and columns of the bilinear sample: the lower grid index, the fraction towards the next one and
// that next index (clamped at the last grid line).
struct Tap {
    std::size_t i0;
    std::size_t i1;
    double f;
};

Tap tap(double g, std::uint32_t n) {
    const double i0 = std::floor(g);
    const auto i = saturating_cast<std::size_t>(i0);
    return {i, std::min<std::size_t>(i + 1, n - 1), g - i0};
}

}  // namespace

BandImage contourf_image(std::span<const double> values, std::uint32_t w, std::uint32_t h,
                         std::span<const double> edges, std::span<const std::uint8_t> band_lut,
                         std::uint32_t upsample) {
    check_grid(values.size(), w, h, "contourf_image");
    BandImage img;
    if (w < 2 || h < 2 || edges.size() < 2) return img;

    const std::uint64_t s = std::max<std::uint32_t>(upsample, 1);
    // Both fit in 64 bits: s and w - 1 are below 2^32.
    const std::uint64_t width = s * (w - 1) + 1;
    const std::uint64_t height = s * (h - 1) + 1;
    const GuardedOutput output("contourf_image", std::to_string(width) + " x " + std::to_string(height) + " px",
                               static_cast<double>(width) * static_cast<double>(height) * 4.0);

    img.width = width;
    img.height = height;
    output.allocate([&] { img.rgba.assign(width * height * 4, 0); });
    const double lo = edges.front(), hi = edges.back();
    const double eps = std::fabs(hi - lo) * 1e-9;
    const double sf = static_cast<double>(s);
    const auto value = [&](std::size_t r, std::size_t c) { return values[r * w + c]; };

    for (std::uint64_t i = 0; i < height; ++i) {
        const Tap ty = tap(static_cast<double>(height - 1 - i) / sf, h);
        std::uint8_t* row = img.rgba.data() + i * width * 4;
        for (std::uint64_t j = 0; j < width; ++j) {
            const Tap tx = tap(static_cast<double>(j) / sf, w);
            const double q00 = value(ty.i0, tx.i0), q01 = value(ty.i0, tx.i1);
            const double q10 = value(ty.i1, tx.i0), q11 = value(ty.i1, tx.i1);
            if (!std::isfinite(q00) || !std::isfinite(q01) || !std::isfinite(q10) || !std::isfinite(q11)) continue;
            const double top = q00 + tx.f * (q01 - q00);
            const double bottom = q10 + tx.f * (q11 - q10);
            const double v = top + ty.f * (bottom - top);
            if (v < lo - eps || v > hi + eps) continue;
            paint(row + j * 4, band_of(v, edges), band_lut);
        }
    }
    return img;
}

}  // namespace quenlark::numerics

#include "core/embedded_raster_size.h"

#include <cmath>

#include "common/numeric.h"

namespace quenlark_core {

namespace {

constexpr double kMaxPixels = 16'000'000.0;

double axis_target(double want, double own, double page) {
    if (want < own) return want;  // reduce to what the dpi needs
    if (own < 2) return own;      // a one-pixel axis is never stretched
    if (page <= own) return own;  // at least one pixel per point: not enlarged
    return want;                  // coarser than one pixel per point: enlarged to the dpi
}

double at_least_one(double v) { return std::fmax(1.0, std::round(v)); }

// One axis after the common scale-down. The other axis may have been raised to one pixel, which undoes
// part of the scaling; no axis longer than the whole budget keeps the product within it (a 1 x N strip
// would otherwise reach billions of pixels).
double capped_axis(double v) { return std::fmin(at_least_one(v), kMaxPixels); }

}  // namespace

NormalisedSpan placed_span(double lo, double hi) {
    if (std::isnan(lo)) lo = hi;
    if (std::isnan(hi)) hi = lo;
    return {std::fmin(lo, hi), std::fmax(lo, hi)};
}

double placed_extent(double lo, double hi) {
    const NormalisedSpan span = placed_span(lo, hi);
    return span.hi - span.lo;
}

std::optional<PixelSize> embedded_raster_size(double x0, double y0, double x1, double y1, const Affine& t, double dpi,
                                              std::uint32_t image_width, std::uint32_t image_height) {
    const double pw = placed_extent(x0, x1);
    const double ph = placed_extent(y0, y1);
    const double dw = std::hypot(t[0] * pw, t[1] * pw);
    const double dh = std::hypot(t[2] * ph, t[3] * ph);
    const double eff_dpi = (std::isfinite(dpi) && dpi > 0) ? dpi : 200.0;
    const double want_w = dw * eff_dpi / 72.0;
    const double want_h = dh * eff_dpi / 72.0;
    if (image_width == 0 || image_height == 0) return std::nullopt;
    const double tw = axis_target(want_w, image_width, dw);
    const double th = axis_target(want_h, image_height, dh);
    if (!(std::isfinite(tw) && tw > 0 && std::isfinite(th) && th > 0)) return std::nullopt;
    double w = at_least_one(tw);
    double h = at_least_one(th);
    if (w * h > kMaxPixels) {
        const double s = std::sqrt(kMaxPixels / (w * h));
        w = capped_axis(w * s);
        h = capped_axis(h * s);
    }
    const PixelSize size{quenlark::saturating_cast<std::uint32_t>(w), quenlark::saturating_cast<std::uint32_t>(h)};
    if (size.width == image_width && size.height == image_height) return std::nullopt;
    return size;
}

}  // namespace quenlark_core

#include "data/color_mapper.h"

#include <cmath>

#include "common/errors.h"
#include "core/lut_index.h"

namespace quenlark::data {

ColorMapper::ColorMapper(std::span<const std::uint8_t> lut, std::string_view norm, double vmin, double vmax)
    : lut_(lut), norm_(ScaleFn::parse(norm)) {
    lo_ = norm_(vmin);
    const double hi = norm_(vmax);
    span_ = lo_ < hi ? hi - lo_ : 1.0;
}

std::optional<ColorMapper::Mapped> ColorMapper::map(double v) const {
    const double s = norm_(v);
    if (!std::isfinite(s)) return std::nullopt;
    double q = (s - lo_) / span_;
    if (q < 0.0) q = 0.0;
    if (q > 1.0) q = 1.0;
    const float t = static_cast<float>(q);
    const std::size_t at = 4 * std::size_t{quenlark_core::lut_index(t)};
    const quenlark_core::Color c{quenlark::checked_at(lut_, at), quenlark::checked_at(lut_, at + 1),
                                 quenlark::checked_at(lut_, at + 2), quenlark::checked_at(lut_, at + 3)};
    return Mapped{c, t};
}

}  // namespace quenlark::data

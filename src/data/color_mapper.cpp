#include "data/color_mapper.h"

#include <cmath>
#include <type_traits>

#include "common/errors.h"
#include "core/lut_index.h"

namespace quenlark::data {

ColorMapper::ColorMapper(std::span<const std::uint8_t> lut, std::string_view norm, double vmin, double vmax)
    : lut_(lut), norm_(ScaleFn::parse(norm)) {
    lo_ = norm_(vmin);
    const double hi = norm_(vmax);
    span_ = lo_ < hi ? hi - lo_ : 1.0;
}

float ColorMapper::position(double scaled) const {
    double q = (scaled - lo_) / span_;
    q = q < 0.0 ? 0.0 : q;  // NaN stays NaN
    q = q > 1.0 ? 1.0 : q;
    return static_cast<float>(q);
}

void ColorMapper::check_entry(std::uint32_t entry) const {
    const std::size_t at = 4 * std::size_t{entry};
    if (at + 4 <= lut_.size()) return;
    for (std::size_t k = 0; k < 4; ++k) quenlark::checked_at(lut_, at + k);
}

std::optional<ColorMapper::Mapped> ColorMapper::map(double v) const {
    const double s = norm_(v);
    if (!std::isfinite(s)) return std::nullopt;
    const float t = position(s);
    const std::uint32_t entry = quenlark_core::lut_index(t);
    check_entry(entry);
    const std::uint8_t* c = lut_.data() + 4 * std::size_t{entry};
    return Mapped{{c[0], c[1], c[2], c[3]}, t};
}

void ColorMapper::entries(std::span<const double> values, std::span<std::uint16_t> out) const {
    // One loop per scale, so that the linear norm's loop calls nothing; and one without a bounds check per
    // value when the table holds all 256 entries. Every value's entry is computed (a value the norm cannot
    // place gives some entry that is then not used), so that the loop does not branch on the data.
    auto map_all = [&](auto scale, auto checked) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double s = scale(values[i]);
            const bool placed = std::isfinite(s);
            const std::uint32_t entry = quenlark_core::lut_index(position(s));
            if constexpr (checked) {
                if (placed) check_entry(entry);
            }
            out[i] = placed ? static_cast<std::uint16_t>(entry) : kNoEntry;
        }
    };
    const bool whole_table = lut_.size() >= 4 * std::size_t{kNoEntry};
    const auto linear = [](double v) { return v; };
    const auto scaled = [this](double v) { return norm_(v); };
    if (norm_.kind == ScaleFn::Kind::Linear) {
        if (whole_table) map_all(linear, std::false_type{});
        else map_all(linear, std::true_type{});
    } else {
        if (whole_table) map_all(scaled, std::false_type{});
        else map_all(scaled, std::true_type{});
    }
}

}  // namespace quenlark::data

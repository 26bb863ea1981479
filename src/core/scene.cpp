#include "core/scene.h"

#include <cmath>

namespace quenlark_core {

LineCap line_cap_from_name(std::string_view name) {
    if (name == "round") return LineCap::Round;
    if (name == "square") return LineCap::Square;
    return LineCap::Butt;
}

LineJoin line_join_from_name(std::string_view name) {
    if (name == "miter") return LineJoin::Miter;
    if (name == "bevel") return LineJoin::Bevel;
    return LineJoin::Round;
}

std::optional<float> Group::layer_opacity() const {
    if (!(opacity < 1.0f)) return std::nullopt;
    return opacity > 0.0f ? opacity : 0.0f;
}

NormalisedSpan normalise_span(double start, double extent) {
    const double a = start;
    const double b = start + extent;
    if (std::isnan(a)) return {b, b};
    if (std::isnan(b)) return {a, a};
    return {std::fmin(a, b), std::fmax(a, b)};
}

}  // namespace quenlark_core

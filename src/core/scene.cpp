/*
 * Holds the out-of-line parts of the scene types: cap and join names, group opacity, compact path
 * storage and span normalisation. PathElements keeps verbs_, first_ and points_ in step, one verb
 * and first-point index per element. add and append refuse growth past the 32-bit point positions
 * with std::length_error.
 */
#include "core/scene.h"

#include <cmath>
#include <stdexcept>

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
    // The negated test also sends NaN to nullopt, along with opacities of 1 or more.
    if (!(opacity < 1.0f)) return std::nullopt;
    return opacity > 0.0f ? opacity : 0.0f;
}

void PathElements::refuse_growth() { throw std::length_error("path too long"); }

void PathElements::add(PathVerb verb, const Point* pts) {
    // Checked before adding, so the position stored in first_ always fits 32 bits.
    if (points_.size() > kMaxFirst) refuse_growth();
    verbs_.push_back(static_cast<std::uint8_t>(verb));
    first_.push_back(static_cast<std::uint32_t>(points_.size()));
    points_.insert(points_.end(), pts, pts + point_count(verb));
}

void PathElements::append(const PathElements& other) {
    if (points_.size() + other.points_.size() > kMaxFirst) refuse_growth();
    const auto offset = static_cast<std::uint32_t>(points_.size());
    verbs_.insert(verbs_.end(), other.verbs_.begin(), other.verbs_.end());
    // The other path's point positions move by the points already held here.
    for (const std::uint32_t first : other.first_) first_.push_back(offset + first);
    points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}

NormalisedSpan normalise_span(double start, double extent) {
    const double a = start;
    const double b = start + extent;
    if (std::isnan(a)) return {b, b};
    // An infinite start with the opposite infinite extent makes b NaN; the span then collapses to
    // the start.
    if (std::isnan(b)) return {a, a};
    return {std::fmin(a, b), std::fmax(a, b)};
}

}  // namespace quenlark_core

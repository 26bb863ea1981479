/*
 * Converts core paths and strokes into their raster form. RasterPathBuilder appends verbs to one
 * list and their points to a flat array of x, y pairs. It folds consecutive moves and restarts a
 * subpath after close. finish() validates the coordinates and records the bounding box.
 * to_raster_path feeds a BezierPath's elements through the builder, and to_raster_stroke copies
 * width, cap and join, keeping a dash pattern only when it is usable.
 */
#include "render_raster/raster_path.h"

#include <cmath>

namespace quenlark::raster {

PremulColor paint_of(quenlark_core::Color c) {
    // Premultiplies with rounding: v=255, a=128 gives (32640 + 127) / 255 = 128.
    auto mul = [&](std::uint8_t v) { return static_cast<std::uint8_t>((v * c.a + 127) / 255); };
    return {mul(c.r), mul(c.g), mul(c.b), c.a};
}

void RasterPathBuilder::push(double x, double y) {
    path_.coords.push_back(x);
    path_.coords.push_back(y);
}

void RasterPathBuilder::ensure_subpath() {
    if (!need_move_) return;
    path_.verbs.push_back(RasterVerb::Move);
    // A draw after close(), or before any move, starts at the last move point, or at the origin if
    // no move was given.
    push(has_start_ ? start_x_ : 0.0, has_start_ ? start_y_ : 0.0);
    need_move_ = false;
}

void RasterPathBuilder::move_to(double x, double y) {
    // Consecutive moves collapse into one, overwriting the previous point, so no empty subpath is
    // emitted.
    if (last_was_move_) {
        path_.coords[path_.coords.size() - 2] = x;
        path_.coords.back() = y;
    } else {
        path_.verbs.push_back(RasterVerb::Move);
        push(x, y);
    }
    start_x_ = x;
    start_y_ = y;
    has_start_ = true;
    need_move_ = false;
    last_was_move_ = true;
}

void RasterPathBuilder::line_to(double x, double y) {
    ensure_subpath();
    path_.verbs.push_back(RasterVerb::Line);
    push(x, y);
    last_was_move_ = false;
}

void RasterPathBuilder::quad_to(double cx, double cy, double x, double y) {
    ensure_subpath();
    path_.verbs.push_back(RasterVerb::Quad);
    push(cx, cy);
    push(x, y);
    last_was_move_ = false;
}

void RasterPathBuilder::cubic_to(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    ensure_subpath();
    path_.verbs.push_back(RasterVerb::Cubic);
    push(c1x, c1y);
    push(c2x, c2y);
    push(x, y);
    last_was_move_ = false;
}

void RasterPathBuilder::close() {
    // Repeated closes add a single Close. On an empty path nothing is added, but the next draw
    // still opens a subpath.
    if (!path_.verbs.empty() && path_.verbs.back() != RasterVerb::Close) path_.verbs.push_back(RasterVerb::Close);
    need_move_ = true;
    last_was_move_ = false;
}

std::optional<RasterPath> RasterPathBuilder::finish() {
    // An empty path or a lone move gives nothing to rasterize.
    if (path_.verbs.size() < 2) return std::nullopt;
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (std::size_t i = 0; i < path_.coords.size(); i += 2) {
        const double x = path_.coords[i], y = path_.coords[i + 1];
        // Checked as float, so a double beyond float range is rejected along with NaN and
        // infinity.
        if (!std::isfinite(static_cast<float>(x)) || !std::isfinite(static_cast<float>(y))) return std::nullopt;
        l = std::min(l, x);
        r = std::max(r, x);
        t = std::min(t, y);
        b = std::max(b, y);
    }
    if (path_.coords.empty()) return std::nullopt;
    path_.left = l;
    path_.top = t;
    path_.right = r;
    path_.bottom = b;
    // Moves path_ out, leaving the builder's path moved-from; call finish() once.
    return std::move(path_);
}

std::optional<RasterPath> to_raster_path(const quenlark_core::BezierPath& path) {
    using quenlark_core::PathVerb;
    RasterPathBuilder b;
    for (const auto& el : path.elements) {
        const auto& p = el.pts;
        switch (el.verb) {
            case PathVerb::MoveTo: b.move_to(p[0].x, p[0].y); break;
            case PathVerb::LineTo: b.line_to(p[0].x, p[0].y); break;
            case PathVerb::QuadTo: b.quad_to(p[0].x, p[0].y, p[1].x, p[1].y); break;
            case PathVerb::CurveTo: b.cubic_to(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
            case PathVerb::ClosePath: b.close(); break;
        }
    }
    return b.finish();
}

RasterStroke to_raster_stroke(const quenlark_core::Stroke& stroke) {
    RasterStroke s;
    s.width = stroke.width;
    s.cap = stroke.cap;
    s.join = stroke.join;
    if (stroke.dash) {
        const auto& d = *stroke.dash;
        // A dash needs an even count of at least two, and !(v >= 0) also rejects NaN. The sum must
        // also be finite and positive. So {3, 0} is kept, while {0, 0} and {1, 2, 3} leave s.dash
        // at its default.
        bool ok = d.size() >= 2 && d.size() % 2 == 0;
        float sum = 0.0f;
        for (float v : d) {
            if (!(v >= 0.0f)) ok = false;
            sum += v;
        }
        if (ok && std::isfinite(sum) && sum > 0.0f) s.dash = d;
    }
    return s;
}

}  // namespace quenlark::raster

#include "render_raster/stroke_geometry.h"

#include <agg_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <utility>

namespace quenlark::raster {
namespace {

struct Subpath {
    std::vector<PathVertex> pts;  // move_to then line_to vertices
    bool closed = false;
};

// Splits a flattened vertex list into subpaths (curves are already flattened into lines).
std::vector<Subpath> subpaths_of(const VertexList& in) {
    std::vector<Subpath> out;
    for (const PathVertex& v : in) {
        if (agg::is_move_to(v.cmd)) {
            out.push_back({{v}, false});
        } else if (agg::is_vertex(v.cmd)) {
            if (out.empty()) out.push_back({{{v.x, v.y, agg::path_cmd_move_to}}, false});
            else out.back().pts.push_back(v);
        } else if (agg::is_end_poly(v.cmd) && agg::is_closed(v.cmd) && !out.empty()) {
            out.back().closed = true;
        }
    }
    return out;
}

constexpr unsigned kMove = agg::path_cmd_move_to;
constexpr unsigned kLine = agg::path_cmd_line_to;
constexpr unsigned kClose = unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);

// Stretches of a pattern longer than this many periods are skipped by arithmetic; shorter ones dash by
// dash, with the very operations that draw them, so that the dashes after them land exactly where the
// whole path's dashing puts them.
constexpr double kWalkedPeriods = 4096.0;
// Once a path has skipped this many pattern entries one by one, it skips every further stretch by
// arithmetic: a path of very many segments beyond the raster (a long dashed series seen close up) would
// otherwise cost up to 2 x kWalkedPeriods steps for each of them, however little of it shows.
constexpr std::size_t kWalkedEntries = std::size_t{1} << 22;

// The state of a dash pattern along a subpath: which entry is current, how much of it is left, and whether
// it is an on entry.
class DashWalk {
public:
    explicit DashWalk(const std::vector<double>& dash) : dash_(dash) {
        for (double v : dash_) {
            starts_.push_back(period_);
            period_ += v;
        }
    }
    void restart() {
        index_ = 0;
        left_ = dash_[0];
        on_ = true;
    }
    double period() const { return period_; }
    double left() const { return left_; }
    bool on() const { return on_; }
    void next() {
        on_ = !on_;
        index_ = (index_ + 1) % dash_.size();
        left_ = dash_[index_];
    }
    void use(double length) { left_ -= length; }

    // Moves the pattern on by `length` without drawing.
    void skip(double length) {
        if (length > kWalkedPeriods * period_ || walked_ > kWalkedEntries) {
            jump(length);
            return;
        }
        double at = 0.0;
        while (length - at > left_) {
            at += left_;
            next();
            ++walked_;
        }
        left_ -= length - at;
    }

private:
    void jump(double length) {
        double pos = starts_[index_] + (dash_[index_] - left_) + std::fmod(length, period_);
        if (pos >= period_) pos -= period_;
        std::size_t i = 0;
        while (i + 1 < dash_.size() && starts_[i + 1] <= pos) ++i;
        index_ = i;
        left_ = std::max(0.0, starts_[i] + dash_[i] - pos);
        on_ = i % 2 == 0;
    }

    const std::vector<double>& dash_;
    std::vector<double> starts_;
    double period_ = 0.0;
    std::size_t index_ = 0;
    double left_ = 0.0;
    bool on_ = true;
    std::size_t walked_ = 0;  // entries skipped one by one, over every subpath
};

// Writes the dashes of one subpath's segments. Dropped segments only move the pattern on.
class DashWriter {
public:
    DashWriter(VertexList& out, DashWalk& walk) : out_(out), walk_(walk) {}

    void start_subpath(const PathVertex& first, bool first_kept) {
        walk_.restart();
        pen_down_ = false;
        if (first_kept && walk_.on() && walk_.left() > 0.0) start_on(first.x, first.y);
    }

    void drop(double seg) {
        lift();
        walk_.skip(seg);
    }

    // The segment from (x0, y0) to (x1, y1), of length seg, drawn between the lengths `from` and `to` along
    // it (0 and seg draw all of it; the rest only moves the pattern on).
    void segment(double x0, double y0, double x1, double y1, double seg, double from, double to) {
        auto point = [&](double at) { return std::pair{x0 + (x1 - x0) * (at / seg), y0 + (y1 - y0) * (at / seg)}; };
        double at = 0.0;
        if (from > 0.0) {
            lift();
            walk_.skip(from);
            at = from;
            if (walk_.on()) {
                const auto [x, y] = point(at);
                start_on(x, y);
            }
        }
        const double end = to < seg ? to : seg;
        while (end - at > walk_.left()) {
            at += walk_.left();
            const double u = at / seg;
            const double x = x0 + (x1 - x0) * u, y = y0 + (y1 - y0) * u;
            if (walk_.on()) {
                if (pen_down_) out_.push_back({x, y, kLine});
                pen_down_ = false;
            } else {
                start_on(x, y);
            }
            walk_.next();
        }
        walk_.use(end - at);
        if (end < seg) {
            // The rest lies beyond the box: the current dash ends where the box's reach does.
            if (walk_.on()) {
                if (!pen_down_) {
                    const auto [x, y] = point(at);
                    start_on(x, y);
                }
                const auto [x, y] = point(end);
                out_.push_back({x, y, kLine});
            }
            lift();
            walk_.skip(seg - end);
            return;
        }
        if (walk_.on()) {
            if (!pen_down_) start_on(x0 + (x1 - x0) * (seg > 0 ? at / seg : 0.0), y0 + (y1 - y0) * (seg > 0 ? at / seg : 0.0));
            out_.push_back({x1, y1, kLine});
        }
    }

    void end_subpath() { lift(); }

private:
    void start_on(double x, double y) {
        out_.push_back({x, y, kMove});
        pen_down_ = true;
    }
    // Lifts the pen, dropping a dash that got no further than its start.
    void lift() {
        if (!out_.empty() && out_.back().cmd == kMove) out_.pop_back();
        pen_down_ = false;
    }

    VertexList& out_;
    DashWalk& walk_;
    bool pen_down_ = false;
};

struct DevicePoint {
    double x, y;
};

// Sides of the box a point lies beyond by more than `reach`: 1 left, 2 right, 4 above, 8 below.
unsigned far_sides(const DevicePoint& p, const DeviceBox& b, double reach) {
    return (p.x + reach < b.x0 ? 1u : 0u) | (p.x - reach > b.x1 ? 2u : 0u) | (p.y + reach < b.y0 ? 4u : 0u) |
           (p.y - reach > b.y1 ? 8u : 0u);
}

// The part [t0, t1] (as fractions) of the device segment a-b inside the box grown by `grow`, or t0 > t1.
std::pair<double, double> inside_part(DevicePoint a, DevicePoint b, const DeviceBox& box, double grow) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    auto clip = [&](double p, double q) {
        // p * t <= q
        if (p == 0.0) {
            if (q < 0.0) t0 = 2.0;
            return;
        }
        const double r = q / p;
        if (p < 0.0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
    };
    clip(-dx, a.x - (box.x0 - grow));
    clip(dx, (box.x1 + grow) - a.x);
    clip(-dy, a.y - (box.y0 - grow));
    clip(dy, (box.y1 + grow) - a.y);
    return {t0, t1};
}

// The lengths the stroker measures a vertex's join by: for each vertex of a subpath of n vertices whose
// segment k (of length len[k]) runs from vertex k to the next, the length of the nearest segment before it
// (`back`) and after it (`ahead`) that the stroker does not merge away (coincident points), or -1 where
// there is none: the ends of an open subpath have no join. Two passes, so that long runs of coincident
// points cost no more than other points.
void join_reach(const std::vector<double>& len, bool closed, std::size_t n, std::vector<double>& back,
                std::vector<double>& ahead) {
    constexpr double kMerged = 1e-14;  // the stroker's own distance below which points coincide
    const std::size_t segs = len.size();
    auto kept = [&](std::size_t k) { return len[k] > kMerged; };
    back.assign(n, -1.0);
    ahead.assign(n, -1.0);
    if (n == 0) return;
    // Around a closed subpath the nearest segment may lie across its start: the last one kept before
    // vertex 0 and the first one kept after vertex n - 1.
    double before_start = -1.0, after_end = -1.0;
    if (closed) {
        for (std::size_t k = segs; k-- > 0;)
            if (kept(k)) {
                before_start = len[k];
                break;
            }
        for (std::size_t k = 0; k < segs; ++k)
            if (kept(k)) {
                after_end = len[k];
                break;
            }
    }
    back[0] = before_start;
    for (std::size_t i = 1; i < n; ++i) back[i] = kept(i - 1) ? len[i - 1] : back[i - 1];
    // Vertex i's segments ahead are i, i + 1, ...; an open subpath's last vertex has none.
    const std::size_t last = n - 1;
    ahead[last] = last < segs && kept(last) ? len[last] : after_end;
    for (std::size_t i = last; i-- > 0;) ahead[i] = kept(i) ? len[i] : ahead[i + 1];
}

}  // namespace

StrokeFrame stroke_frame(const Affine& t, const RasterStroke& stroke) {
    StrokeFrame f;
    const double a = t[0], b = t[1], c = t[2], d = t[3];
    const double sx = std::hypot(a, b), sy = std::hypot(c, d);
    const double tol = 1e-6 * std::max(sx, sy);
    const bool rotation = std::abs(a - d) <= tol && std::abs(b + c) <= tol;
    const bool reflection = std::abs(a + d) <= tol && std::abs(b - c) <= tol;
    f.device_space = (rotation || reflection) && sx > 0.0;
    f.scale = f.device_space ? sx : std::max(sx, sy);
    if (!std::isfinite(f.scale) || !(f.scale > 0.0)) return f;
    const double width = static_cast<double>(stroke.width);
    f.device_width = f.device_space ? width * f.scale : width;
    if (!std::isfinite(width * f.scale)) return f;
    f.drawable = true;
    if (!stroke.dash.empty()) {
        double period = 0.0, on = 0.0;
        for (std::size_t i = 0; i < stroke.dash.size(); ++i) {
            period += stroke.dash[i];
            if (i % 2 == 0) on += stroke.dash[i];
        }
        if (period * f.scale >= kMinDashPeriodPx) {
            const double k = f.device_space ? f.scale : 1.0;
            for (float v : stroke.dash) f.dash.push_back(static_cast<double>(v) * k);
        } else {
            // Each dash is lengthened by its caps: a square cap adds half the width at either end, a round
            // one the same area (a disc of the width over the two ends).
            const double half = std::abs(width) * 0.5;
            const double per_dash = stroke.cap == quenlark_core::LineCap::Square  ? 2.0 * half
                                    : stroke.cap == quenlark_core::LineCap::Round ? std::numbers::pi * 0.5 * half
                                                                                  : 0.0;
            const double covered = on + per_dash * static_cast<double>(stroke.dash.size() / 2);
            f.coverage = std::clamp(covered / period, 0.0, 1.0);
        }
    }
    return f;
}

double stroke_reach(const RasterStroke& stroke, double device_half_width) {
    const double hw = std::abs(device_half_width);
    double factor = 1.01;  // round and bevel joins, butt and round caps, and the inner miter's floor
    if (stroke.join == quenlark_core::LineJoin::Miter) factor = std::max(factor, static_cast<double>(stroke.miter_limit));
    if (stroke.cap == quenlark_core::LineCap::Square) factor = std::max(factor, std::numbers::sqrt2);
    // Two pixels more for anti-aliasing and the rasterizer's rounding.
    return hw * factor + 2.0;
}

VertexList bound_stroke(const VertexList& in, const Affine& m, const DeviceBox& box, double reach,
                        const std::vector<double>& dash) {
    // Device lengths of the stroker's lengths are at most this many times longer.
    const double stretch = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2] + m[3] * m[3]);
    auto device = [&](const PathVertex& v) {
        return DevicePoint{m[0] * v.x + m[2] * v.y + m[4], m[1] * v.x + m[3] * v.y + m[5]};
    };
    std::optional<DashWalk> walk;
    if (!dash.empty()) walk.emplace(dash);
    // Dashed, a join lies inside one dash, between two pieces of it: its inner corner reaches no further
    // than the longest dash, however long the segments it lies on.
    double longest_dash = INFINITY;
    if (walk) {
        longest_dash = 0.0;
        for (std::size_t i = 0; i < dash.size(); i += 2) longest_dash = std::max(longest_dash, dash[i]);
    }

    VertexList out;
    out.reserve(in.size());
    std::vector<Subpath> subs = subpaths_of(in);
    std::vector<DevicePoint> dev;
    std::vector<double> len, back, ahead;
    std::vector<unsigned> far;
    std::vector<char> dropped;
    for (Subpath& s : subs) {
        // A dashed closed subpath is dashed as the open path that returns to its start.
        if (walk && s.closed && !s.pts.empty()) s.pts.push_back(s.pts.front());
        const bool closed = s.closed && !walk;
        const std::size_t n = s.pts.size();
        // Segment k runs from vertex k to vertex k + 1 (the closing segment from n - 1 to 0 when closed).
        const std::size_t segs = closed ? n : (n > 0 ? n - 1 : 0);
        dev.resize(n);
        for (std::size_t i = 0; i < n; ++i) dev[i] = device(s.pts[i]);
        len.assign(segs, 0.0);
        for (std::size_t k = 0; k < segs; ++k) {
            const PathVertex& a = s.pts[k];
            const PathVertex& b = s.pts[(k + 1) % n];
            len[k] = std::hypot(b.x - a.x, b.y - a.y);
        }
        join_reach(len, closed, n, back, ahead);
        far.assign(n, 0u);
        for (std::size_t i = 0; i < n; ++i) {
            const double shorter = back[i] < 0.0 || ahead[i] < 0.0 ? 0.0 : std::min({back[i], ahead[i], longest_dash});
            const double r = std::max(reach, shorter * stretch + 2.0);
            far[i] = std::isfinite(r) ? far_sides(dev[i], box, r) : 0u;
        }
        // A segment is dropped only when it and its neighbours lie beyond the box: cutting the path at a
        // vertex also moves the far end of the neighbouring segment's outline edges (to the cap instead of
        // the join), and the rasterizer rounds those edges along their whole length.
        auto beyond = [&](std::size_t k) { return (far[k] & far[(k + 1) % n]) != 0; };
        dropped.assign(segs, 0);
        bool any_dropped = false;
        for (std::size_t k = 0; k < segs; ++k) {
            const bool before = closed ? beyond((k + segs - 1) % segs) : (k == 0 || beyond(k - 1));
            const bool after = closed ? beyond((k + 1) % segs) : (k + 1 == segs || beyond(k + 1));
            dropped[k] = beyond(k) && before && after;
            any_dropped = any_dropped || dropped[k];
        }

        if (n == 1) {
            if (far[0] == 0) out.push_back({s.pts[0].x, s.pts[0].y, kMove});
            continue;
        }
        if (!walk) {
            if (!any_dropped) {
                for (std::size_t i = 0; i < n; ++i) out.push_back({s.pts[i].x, s.pts[i].y, i == 0 ? kMove : kLine});
                if (closed) out.push_back({0, 0, kClose});
                continue;
            }
            // Runs of kept segments; a closed subpath is read from just after a dropped segment.
            std::size_t first = 0;
            if (closed)
                while (!dropped[first]) ++first;
            bool pen_down = false;
            for (std::size_t j = 0; j < segs; ++j) {
                const std::size_t k = closed ? (first + 1 + j) % segs : j;
                if (dropped[k]) {
                    pen_down = false;
                    continue;
                }
                const PathVertex& a = s.pts[k];
                const PathVertex& b = s.pts[(k + 1) % n];
                if (!pen_down) out.push_back({a.x, a.y, kMove});
                out.push_back({b.x, b.y, kLine});
                pen_down = true;
            }
            continue;
        }

        DashWriter writer(out, *walk);
        writer.start_subpath(s.pts[0], segs == 0 || !dropped[0]);
        for (std::size_t k = 0; k < segs; ++k) {
            if (dropped[k]) {
                writer.drop(len[k]);
                continue;
            }
            const PathVertex& a = s.pts[k];
            const PathVertex& b = s.pts[k + 1];
            double from = 0.0, to = len[k];
            // A long segment reaching far beyond the box is dashed only where its dashes can show.
            if (len[k] > kWalkedPeriods * walk->period()) {
                const auto [t0, t1] = inside_part(dev[k], dev[k + 1], box, reach);
                if (t0 > t1 && far[k] != 0 && far[k + 1] != 0) {
                    writer.drop(len[k]);
                    continue;
                }
                // Only ends whose own joins cannot reach the box are cut off.
                if (t0 <= t1 && far[k] != 0 && t0 * len[k] > kWalkedPeriods * walk->period()) from = t0 * len[k];
                if (t0 <= t1 && far[k + 1] != 0 && (1.0 - t1) * len[k] > kWalkedPeriods * walk->period())
                    to = t1 * len[k];
            }
            writer.segment(a.x, a.y, b.x, b.y, len[k], from, to);
        }
        writer.end_subpath();
    }
    return out;
}

}  // namespace quenlark::raster

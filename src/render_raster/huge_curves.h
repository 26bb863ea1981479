// Curves far larger than any raster, tamed before they are flattened. The rasterizer's curve flattener
// halves a curve until each piece is within a fraction of a pixel of straight, up to 2^32 pieces: a curve
// millions of pixels across (a clip circle or glyph at an absurd size) would take hours and all memory.
// Such a curve is cut in halves here; a piece that cannot reach the raster becomes its chord (the area
// between a curve and its chord lies inside its control points' box, so no pixel changes), and pieces of
// ordinary size go on to the flattener unchanged. A huge piece that reaches the raster only through a pen
// about as wide as its distance (a marker millions of pixels across with an edge as wide) is flattened here,
// so that its vertex count, and the rasterizer's cells, do not grow with its size: into lines tangent to it,
// whose offsets by the pen are tangent to the offsets of the curve. Where the edge of such a stroke can
// cross the raster, it is drawn to within a small fraction of a pixel (the offset of a tangent polygon is off
// by the distance from the centre of curvature times the square of the turn per line, over 8: a ring whose
// edge reaches its centre needs few lines there); where the pen covers the whole raster, to a precision
// relative to the piece's size. A solid stroke takes those lines apart from the path (see take_lines_apart):
// the union of the pen along each line is what the geometry covers, where the stroker's inner outline of a
// pen about as wide as the curve's radius crosses itself near the centre of curvature and leaves slivers
// uncovered. The pieces of ordinary size cut from a huge curve are flattened here, more finely than the
// rasterizer's flattener would. Curves of ordinary size are never touched.
#pragma once

#include <agg_basics.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "render_raster/pen_lines.h"

namespace quenlark::raster {

// Control-point boxes wider or taller than this many device pixels are cut.
inline constexpr double kHugeCurvePx = 65536.0;
// Pieces no larger than this share of their distance from the raster are flattened here, to this share of
// their size.
inline constexpr double kCoarseShare = 1.0 / 64.0;
inline constexpr double kCoarseTolerance = 1.0 / 65536.0;
// How far, in device pixels, the edge of a stroke drawn from such a piece may lie from the exact one on the
// raster, and the most lines a piece is drawn with before it is cut in halves instead.
inline constexpr double kCoarseEdgePx = 1.0 / 16.0;
inline constexpr double kMaxCoarseLines = 256.0;
// Pieces cut from a huge curve that come out of ordinary size are flattened here, to within this many device
// pixels: the rasterizer's flattener, made for curves of ordinary size, leaves a piece tens of thousands of
// pixels long up to a fifth of a pixel off its chord, where the edge of a huge circle is drawn to within
// kCoarseEdgePx. At most kMaxCutPieceLines lines each (a piece 65536 pixels across needs fewer than 2000).
inline constexpr double kCutPiecePx = 1.0 / 32.0;
inline constexpr double kMaxCutPieceLines = 4096.0;

// A transform's singular values: the most it stretches any length, and the least, which is the determinant
// over the most (the difference of the two roots that would give it directly is 0 for a transform that nearly
// flattens the plane, as (1, 0, 2, 1e-12)).
inline double greatest_stretch(const agg::trans_affine& m) {
    const double a = m.sx, b = m.shy, c = m.shx, d = m.sy;
    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
    return std::sqrt(0.5 * (sum + std::sqrt(std::max(0.0, sum * sum - 4.0 * det * det))));
}
inline double least_stretch(const agg::trans_affine& m) {
    const double greatest = greatest_stretch(m);
    const double least = std::abs(m.sx * m.sy - m.shy * m.shx) / greatest;
    return greatest > 0.0 && std::isfinite(least) ? std::min(least, greatest) : 0.0;
}

template <class Source>
class HugeCurveSplitter {
public:
    // `to_device` maps the source's coordinates to device pixels; `reach` is how far beyond its curve a
    // piece can draw (stroke width, joins, anti-aliasing); `pen` is how far at least a stroke covers on each
    // side of its curve, in device pixels (0 for a fill); the raster is [0, width] x [0, height].
    HugeCurveSplitter(Source& src, const agg::trans_affine& to_device, double width, double height, double reach,
                      double pen = 0.0)
        : src_(src), to_device_(to_device), x0_(-reach), y0_(-reach), x1_(width + reach), y1_(height + reach),
          raster_x1_(width), raster_y1_(height), pen_(pen), least_(least_stretch(to_device)),
          greatest_(greatest_stretch(to_device)) {}

    // The lines of huge pieces go to `lines` instead of the path, which moves to the end of each such piece;
    // a closed subpath that lost a piece is left open there. The caller draws the pen along each line.
    void take_lines_apart(std::vector<ApartLine>& lines) { apart_ = &lines; }

    void rewind(unsigned id) {
        src_.rewind(id);
        out_.clear();
        next_ = 0;
        opened_ = false;
    }

    unsigned vertex(double* x, double* y) {
        if (next_ < out_.size()) return pop(x, y);
        out_.clear();
        next_ = 0;
        const unsigned cmd = src_.vertex(x, y);
        if (agg::is_move_to(cmd)) {
            opened_ = false;
            start_ = {*x, *y};
        }
        if (agg::is_move_to(cmd) || agg::is_line_to(cmd)) {
            last_ = {*x, *y};
            return cmd;
        }
        if (opened_ && agg::is_close(cmd)) {
            // The subpath was left open: its closing line is drawn as a line instead.
            *x = start_.x;
            *y = start_.y;
            last_ = start_;
            return agg::path_cmd_line_to;
        }
        if (cmd == agg::path_cmd_curve3) {
            P c{*x, *y}, e{};
            src_.vertex(&e.x, &e.y);
            quad(last_, c, e, 0);
            last_ = e;
            return pop(x, y);
        }
        if (cmd == agg::path_cmd_curve4) {
            P c1{*x, *y}, c2{}, e{};
            src_.vertex(&c2.x, &c2.y);
            src_.vertex(&e.x, &e.y);
            cubic(last_, c1, c2, e, 0);
            last_ = e;
            return pop(x, y);
        }
        return cmd;
    }

private:
    struct P {
        double x = 0, y = 0;
    };
    struct V {
        P p;
        unsigned cmd;
    };
    static P mid(P a, P b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

    enum class Fate { Pass, Chord, Split, Coarse };

    // Pass: ordinary size, on to the flattener; Chord: cannot reach the raster; Split: cut in halves; Coarse:
    // flattened here (see coarse()).
    template <std::size_t N>
    Fate classify(const P (&pts)[N], int depth) const {
        const auto [bx0, by0, bx1, by1] = device_box(pts);
        const double size = std::max(bx1 - bx0, by1 - by0);
        if (!(size > kHugeCurvePx)) return Fate::Pass;
        if (bx1 < x0_ || bx0 > x1_ || by1 < y0_ || by0 > y1_) return Fate::Chord;
        // A piece small against its distance from the raster only reaches it through a pen about that wide;
        // what it draws there is known to a fraction of that distance, so it is flattened to that precision
        // instead of cut further (and more finely where the edge of its pen can show; see coarse()).
        const double gap = std::max({bx0 - raster_x1_, raster_x0_ - bx1, by0 - raster_y1_, raster_y0_ - by1, 0.0});
        if (size <= gap * kCoarseShare || depth >= kMaxDepth) return Fate::Coarse;
        return Fate::Split;
    }

    P device(P p) const {
        to_device_.transform(&p.x, &p.y);
        return p;
    }

    struct Box {
        double x0, y0, x1, y1;
    };

    // The box of the piece's control points on the device.
    template <std::size_t N>
    Box device_box(const P (&pts)[N]) const {
        Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const P& p : pts) {
            const P d = device(p);
            b = {std::min(b.x0, d.x), std::min(b.y0, d.y), std::max(b.x1, d.x), std::max(b.y1, d.y)};
        }
        return b;
    }

    std::array<P, 4> raster_corners() const {
        return {P{raster_x0_, raster_y0_}, P{raster_x1_, raster_y0_}, P{raster_x0_, raster_y1_}, P{raster_x1_, raster_y1_}};
    }

    template <std::size_t N>
    static P point_at(const P (&pts)[N], double t) {
        const double u = 1.0 - t;
        if constexpr (N == 3) {
            return {u * u * pts[0].x + 2 * u * t * pts[1].x + t * t * pts[2].x,
                    u * u * pts[0].y + 2 * u * t * pts[1].y + t * t * pts[2].y};
        } else {
            return {u * u * u * pts[0].x + 3 * u * u * t * pts[1].x + 3 * u * t * t * pts[2].x + t * t * t * pts[3].x,
                    u * u * u * pts[0].y + 3 * u * u * t * pts[1].y + 3 * u * t * t * pts[2].y + t * t * t * pts[3].y};
        }
    }

    // The direction of the piece at t (from nearby points where the derivative vanishes, at a control point
    // that coincides with an end).
    template <std::size_t N>
    static P direction_at(const P (&pts)[N], double t) {
        const double u = 1.0 - t;
        P d;
        if constexpr (N == 3) {
            d = {u * (pts[1].x - pts[0].x) + t * (pts[2].x - pts[1].x), u * (pts[1].y - pts[0].y) + t * (pts[2].y - pts[1].y)};
        } else {
            auto leg = [&](int i) { return P{pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y}; };
            const P l0 = leg(0), l1 = leg(1), l2 = leg(2);
            d = {u * u * l0.x + 2 * u * t * l1.x + t * t * l2.x, u * u * l0.y + 2 * u * t * l1.y + t * t * l2.y};
        }
        if (d.x == 0.0 && d.y == 0.0) {
            const P a = point_at(pts, std::max(0.0, t - 1e-3)), b = point_at(pts, std::min(1.0, t + 1e-3));
            d = {b.x - a.x, b.y - a.y};
        }
        return d;
    }

    static double cross(P a, P b) { return a.x * b.y - a.y * b.x; }

    // Lines the piece is drawn with when only the size of the piece sets the precision: straight to within
    // 2^-16 of its size (2^-22 of its distance from the raster).
    template <std::size_t N>
    static double lines_for_size(const P (&pts)[N]) {
        // How far the control points stand off the chord bounds how far the curve does.
        double size = 0.0, bend = 0.0;
        for (const P& p : pts) size = std::max(size, std::hypot(p.x - pts[0].x, p.y - pts[0].y));
        const double cx = pts[N - 1].x - pts[0].x, cy = pts[N - 1].y - pts[0].y, chord = std::hypot(cx, cy);
        for (std::size_t i = 1; i + 1 < N; ++i) {
            const double dx = pts[i].x - pts[0].x, dy = pts[i].y - pts[0].y;
            bend = std::max(bend, chord > 0.0 ? std::abs(dx * cy - dy * cx) / chord : std::hypot(dx, dy));
        }
        const double tolerance = size * kCoarseTolerance;
        return tolerance > 0.0 ? std::ceil(std::sqrt(bend / tolerance)) : 1.0;
    }

    // Whether the piece's stroke cannot reach the raster: its control points' box lies farther from it than the
    // stroke reaches.
    template <std::size_t N>
    bool beyond_reach(const P (&pts)[N]) const {
        return distance_to_raster(device_box(pts)) > x1_ - raster_x1_;
    }

    // The distance on the device from a box to the raster (0 where they meet).
    double distance_to_raster(const Box& b) const {
        const double dx = std::max({b.x0 - raster_x1_, raster_x0_ - b.x1, 0.0});
        const double dy = std::max({b.y0 - raster_y1_, raster_y0_ - b.y1, 0.0});
        return std::hypot(dx, dy);
    }

    // Whether the pen, from one of the piece's ends, covers every corner of the raster.
    template <std::size_t N>
    bool covers_raster(const P (&pts)[N]) const {
        const P on_curve[] = {device(pts[0]), device(pts[N - 1])};
        for (const P corner : raster_corners()) {
            double nearest = INFINITY;
            for (const P q : on_curve) nearest = std::min(nearest, std::hypot(q.x - corner.x, q.y - corner.y));
            if (!(nearest <= pen_ - 2.0)) return false;
        }
        return true;
    }

    static double distance_to_segment(P p, P a, P b) {
        const P ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
        const double len2 = ab.x * ab.x + ab.y * ab.y;
        const double t = len2 > 0.0 ? std::clamp((ap.x * ab.x + ap.y * ab.y) / len2, 0.0, 1.0) : 0.0;
        return std::hypot(ap.x - t * ab.x, ap.y - t * ab.y);
    }

    // The turn of the piece's control polygon, which bounds the piece's own: in all, and counted with its sense
    // (left positive), which is as large only where the piece bends one way.
    struct Turn {
        double total = 0.0, net = 0.0;
    };
    template <std::size_t N>
    static Turn turn_of(const P (&pts)[N]) {
        Turn turn;
        for (std::size_t i = 1; i + 1 < N; ++i) {
            const P in{pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y};
            const P out{pts[i + 1].x - pts[i].x, pts[i + 1].y - pts[i].y};
            if ((in.x != 0.0 || in.y != 0.0) && (out.x != 0.0 || out.y != 0.0)) {
                const double angle = std::atan2(cross(in, out), in.x * out.x + in.y * out.y);
                turn.total += std::abs(angle);
                turn.net += angle;
            }
        }
        return turn;
    }

    // How far a curve moves along its normal on the device, at most, when it is moved by a unit length along
    // its normal in the source's space, at the points of the piece: |det| / |M t| for a unit tangent t, where
    // M is the transform's linear part (the normal's image is off the tangent's by the parallelogram they span).
    // Greatest where the transform stretches the tangent least; the tangent turns by `turn` from start to end.
    template <std::size_t N>
    double normal_gain(const P (&pts)[N], Turn turn) const {
        // The linear part over its greatest stretch, so that neither products nor the determinant leave the
        // range of a double.
        const double a = to_device_.sx / greatest_, b = to_device_.shy / greatest_;
        const double c = to_device_.shx / greatest_, d = to_device_.sy / greatest_;
        const double det = std::abs(a * d - b * c);
        if (!(det > 0.0) || !std::isfinite(det)) return 0.0;
        auto stretch = [&](P t) {
            const double len = std::hypot(t.x, t.y);
            return std::hypot(a * t.x + c * t.y, b * t.x + d * t.y) / len;
        };
        const P t0 = direction_at(pts, 0.0), t1 = direction_at(pts, 1.0);
        double least = std::min(stretch(t0), stretch(t1));
        if (turn.total >= 3.0 || std::abs(turn.net) != turn.total) {
            least = det;  // the least stretch of the normalized transform
        } else {
            // |M t|^2 over the tangent's angle is least along +-v, off the turn's ends unless v lies within it.
            const double p = a * a + b * b, q = c * c + d * d, r = a * c + b * d;
            const double angle = 0.5 * (std::atan2(r, 0.5 * (p - q)) + M_PI);
            const P v{std::cos(angle), std::sin(angle)};
            const double t0_len = std::hypot(t0.x, t0.y);
            for (const double sign : {1.0, -1.0}) {
                const P w{sign * v.x, sign * v.y};
                double from_t0 = std::atan2(std::copysign(1.0, turn.net) * cross(t0, w) / t0_len,
                                            (t0.x * w.x + t0.y * w.y) / t0_len);
                if (from_t0 < 0.0) from_t0 += 2.0 * M_PI;
                if (from_t0 <= turn.total) least = det;
            }
        }
        return greatest_ * det / std::max(least, det);
    }

    // The distance on the device from the triangle of the points given to the raster (0 where they meet).
    double device_distance(const std::array<P, 3>& source) const {
        std::array<P, 3> t;
        for (std::size_t i = 0; i < 3; ++i) t[i] = device(source[i]);
        const std::array<P, 4> corners = raster_corners();
        // Separated along an axis of the raster or the normal of a side of the triangle, or they meet.
        auto separated = [&](P axis) {
            double t_lo = INFINITY, t_hi = -INFINITY, r_lo = INFINITY, r_hi = -INFINITY;
            for (const P& p : t) {
                const double along = p.x * axis.x + p.y * axis.y;
                t_lo = std::min(t_lo, along);
                t_hi = std::max(t_hi, along);
            }
            for (const P& p : corners) {
                const double along = p.x * axis.x + p.y * axis.y;
                r_lo = std::min(r_lo, along);
                r_hi = std::max(r_hi, along);
            }
            return t_hi < r_lo || r_hi < t_lo;
        };
        bool disjoint = separated({1.0, 0.0}) || separated({0.0, 1.0});
        for (std::size_t i = 0; i < 3 && !disjoint; ++i) {
            const P a = t[i], b = t[(i + 1) % 3];
            disjoint = separated({b.y - a.y, a.x - b.x});
        }
        if (!disjoint) return 0.0;
        // Two convex shapes apart are nearest at a corner of one and a side of the other.
        double nearest = INFINITY;
        for (const P& p : t) nearest = std::min(nearest, distance_to_raster({p.x, p.y, p.x, p.y}));
        for (const P& corner : corners)
            for (std::size_t i = 0; i < 3; ++i)
                nearest = std::min(nearest, distance_to_segment(corner, t[i], t[(i + 1) % 3]));
        return std::isfinite(nearest) ? nearest : 0.0;
    }

    // Tangent lines that draw the edges of the piece's stroke on the raster to within kCoarseEdgePx. In the
    // source's space the pen is round and the piece is an arc: its centre of curvature is taken as the centre
    // of the circle through its ends and its middle, and its edges lie on the arcs at the radius minus and plus
    // the pen's half width from that centre (minus, past the centre, where the pen is wider than the radius).
    // A tangent polygon's edge at a distance rho from the centre is off along its normal by rho times the
    // square of the turn per line, over 8, and that moves it on the device by at most normal_gain() times as
    // much. An edge that stays off the raster on the device by more than 2 pixels (anti-aliasing and the
    // rasterizer's rounding) is drawn to within half the rest: it cannot show there. A piece that strays from
    // that circle (a circle far larger still, whose coordinates are known to a fraction of its size) is drawn
    // to within how far it strays: its offsets are known no better. Infinite for a piece bent both ways about
    // its chord.
    template <std::size_t N>
    double lines_for_edges(const P (&pts)[N]) const {
        const Turn bends = turn_of(pts);
        const double turn = bends.total;
        if (turn == 0.0) return 1.0;
        const double gain = normal_gain(pts, bends);
        if (!(gain > 0.0)) return 1.0;  // the device flattens the piece to a line: nothing to draw
        // Its points are known to a few units in the last place of its largest coordinate. A piece straight to
        // within that is drawn as its chord: its bend, and the direction of its edges, are known no better (its
        // halves would look ever more bent as they shrink towards that precision, and be cut without end).
        double precision = 0.0;
        for (const P& p : pts) precision = std::max({precision, 0x1p-50 * std::abs(p.x), 0x1p-50 * std::abs(p.y)});
        const P a = pts[0], m = point_at(pts, 0.5), e = pts[N - 1];
        double bend = 0.0;
        for (const P& p : pts) bend = std::max(bend, distance_to_segment(p, a, e));
        if (bend <= precision) return 1.0;
        const P am{m.x - a.x, m.y - a.y}, ae{e.x - a.x, e.y - a.y};
        const double twice_area = cross(am, ae);
        const double am2 = am.x * am.x + am.y * am.y, ae2 = ae.x * ae.x + ae.y * ae.y;
        const P centre{a.x + (ae.y * am2 - am.y * ae2) / (2.0 * twice_area),
                       a.y + (am.x * ae2 - ae.x * am2) / (2.0 * twice_area)};
        const double radius = std::hypot(a.x - centre.x, a.y - centre.y);
        // Its edges are known no better than its points (where the pen is as wide as the radius, the circle
        // fitted to them places the inner edge no nearer than hundreds of times their precision).
        double strays = precision;
        for (const double t : {0.25, 0.75}) {
            const P q = point_at(pts, t);
            strays = std::max(strays, std::abs(std::hypot(q.x - centre.x, q.y - centre.y) - radius));
        }
        // The directions from the centre to the piece's ends; an arc of radius s about the centre between them
        // lies in the triangle of its ends and the meeting point of its tangents there (for a turn below a
        // right angle).
        const P u0{(a.x - centre.x) / radius, (a.y - centre.y) / radius};
        const P u1{(e.x - centre.x) / radius, (e.y - centre.y) / radius};
        const double cosine = u0.x * u1.x + u0.y * u1.y;
        const P bisector{(u0.x + u1.x) / (1.0 + cosine), (u0.y + u1.y) / (1.0 + cosine)};
        const double half_width = least_ > 0.0 ? pen_ / least_ : 0.0;
        double lines = 1.0;
        for (const double s : {radius + half_width, radius - half_width}) {
            const double off = turn < 1.5 ? device_distance({P{centre.x + s * u0.x, centre.y + s * u0.y},
                                                             P{centre.x + s * bisector.x, centre.y + s * bisector.y},
                                                             P{centre.x + s * u1.x, centre.y + s * u1.y}})
                                          : 0.0;
            const double within = std::max(kCoarseEdgePx, 0.5 * (off - 2.0)) / gain;
            lines = std::max(lines, std::ceil(turn * std::sqrt(std::abs(s) / (8.0 * std::max(within, strays)))));
            if (half_width == 0.0) break;
        }
        return std::isnan(lines) ? INFINITY : lines;
    }

    // A piece of ordinary size cut from a huge curve, as lines at equal parameter steps: such a polyline lies
    // within |B''| / (8 n^2) of the curve, and on the device B'' is at most (N - 1) (N - 2) times the largest
    // second difference of the control points.
    template <std::size_t N>
    void flatten_cut_piece(const P (&pts)[N]) {
        double second = 0.0;
        for (std::size_t i = 0; i + 2 < N; ++i) {
            const P a = device(pts[i]), b = device(pts[i + 1]), c = device(pts[i + 2]);
            second = std::max(second, std::hypot(a.x - 2.0 * b.x + c.x, a.y - 2.0 * b.y + c.y));
        }
        constexpr double bend = static_cast<double>((N - 1) * (N - 2));
        const double lines = std::ceil(std::sqrt(bend * second / (8.0 * kCutPiecePx)));
        const int n = static_cast<int>(std::clamp(std::isfinite(lines) ? lines : 1.0, 1.0, kMaxCutPieceLines));
        for (int i = 1; i < n; ++i) out_.push_back({point_at(pts, static_cast<double>(i) / n), agg::path_cmd_line_to});
        out_.push_back({pts[N - 1], agg::path_cmd_line_to});
    }

    // Flattens a piece that reaches the raster only through a wide pen, or answers false when its edges
    // would need more lines than kMaxCoarseLines and it `may_split` (it is then cut in halves). Lines taken
    // apart are drawn as the union of the pen along each, so only their edges on the raster ask for lines;
    // in the path, the stroker's outline asks for a precision relative to the piece's size everywhere.
    template <std::size_t N>
    bool coarse(const P (&pts)[N], bool may_split) {
        double lines = apart_ ? 1.0 : lines_for_size(pts);
        if (!beyond_reach(pts) && !covers_raster(pts)) {
            const double for_edges = lines_for_edges(pts);
            if (!(for_edges <= kMaxCoarseLines) && may_split) return false;
            lines = std::max(lines, std::min(for_edges, kMaxCoarseLines));
        }
        const int n = static_cast<int>(std::clamp(std::isfinite(lines) ? lines : 1.0, 1.0, 1024.0));
        // The tangent lines at n + 1 equal parameter steps, from corner to corner: each step adds the corner
        // where its two tangents meet (left out, leaving the chord, where they do not meet between the two
        // points, as across an inflection) and the point of the curve where the next line touches it.
        P from = pts[0], prev = pts[0], prev_dir = direction_at(pts, 0.0);
        auto line_to = [&](P p) {
            if (apart_) apart_->push_back({from.x, from.y, p.x, p.y});
            else out_.push_back({p, agg::path_cmd_line_to});
            from = p;
        };
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const P q = i == n ? pts[N - 1] : point_at(pts, t);
            const P dir = direction_at(pts, t);
            const P chord{q.x - prev.x, q.y - prev.y};
            const double turn = cross(prev_dir, dir);
            const double along = turn != 0.0 ? cross(chord, dir) / turn : 0.0;  // in units of prev_dir
            const double reach = along * std::hypot(prev_dir.x, prev_dir.y);
            if (reach > 0.0 && reach < std::hypot(chord.x, chord.y))
                line_to({prev.x + along * prev_dir.x, prev.y + along * prev_dir.y});
            line_to(q);
            prev = q;
            prev_dir = dir;
        }
        if (apart_) {
            out_.push_back({pts[N - 1], agg::path_cmd_move_to});
            opened_ = true;
        }
        return true;
    }

    void quad(P a, P c, P e, int depth) {
        const P pts[] = {a, c, e};
        switch (classify(pts, depth)) {
            case Fate::Pass:
                if (depth > 0) return flatten_cut_piece(pts);
                out_.push_back({c, agg::path_cmd_curve3});
                out_.push_back({e, agg::path_cmd_curve3});
                return;
            case Fate::Chord: out_.push_back({e, agg::path_cmd_line_to}); return;
            case Fate::Coarse:
                if (coarse(pts, depth < kMaxDepth)) return;
                [[fallthrough]];
            case Fate::Split: {
                const P ac = mid(a, c), ce = mid(c, e), m = mid(ac, ce);
                quad(a, ac, m, depth + 1);
                quad(m, ce, e, depth + 1);
            }
        }
    }

    void cubic(P a, P c1, P c2, P e, int depth) {
        const P pts[] = {a, c1, c2, e};
        switch (classify(pts, depth)) {
            case Fate::Pass:
                if (depth > 0) return flatten_cut_piece(pts);
                out_.push_back({c1, agg::path_cmd_curve4});
                out_.push_back({c2, agg::path_cmd_curve4});
                out_.push_back({e, agg::path_cmd_curve4});
                return;
            case Fate::Chord: out_.push_back({e, agg::path_cmd_line_to}); return;
            case Fate::Coarse:
                if (coarse(pts, depth < kMaxDepth)) return;
                [[fallthrough]];
            case Fate::Split: {
                const P p01 = mid(a, c1), p12 = mid(c1, c2), p23 = mid(c2, e);
                const P p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
                cubic(a, p01, p012, m, depth + 1);
                cubic(m, p123, p23, e, depth + 1);
            }
        }
    }

    unsigned pop(double* x, double* y) {
        const V& v = out_[next_++];
        *x = v.p.x;
        *y = v.p.y;
        return v.cmd;
    }

    // Halving this often brings any finite curve below the cut size (a double spans at most 2^2048).
    static constexpr int kMaxDepth = 1100;

    Source& src_;
    agg::trans_affine to_device_;
    double x0_, y0_, x1_, y1_;                 // the raster grown by the reach
    double raster_x0_ = 0.0, raster_y0_ = 0.0, raster_x1_, raster_y1_;
    double pen_;
    double least_;         // the least and the greatest stretch of to_device_
    double greatest_;
    std::vector<V> out_;
    std::size_t next_ = 0;
    P last_;
    std::vector<ApartLine>* apart_ = nullptr;
    bool opened_ = false;  // the current subpath lost a piece to apart_
    P start_;              // where the current subpath starts
};

}  // namespace quenlark::raster

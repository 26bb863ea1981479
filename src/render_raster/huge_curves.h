// Curves far larger than any raster, tamed before they are flattened. The rasterizer's curve flattener
// halves a curve until each piece is within a fraction of a pixel of straight, up to 2^32 pieces: a curve
// millions of pixels across (a clip circle or glyph at an absurd size) would take hours and all memory.
// Such a curve is cut in halves here; a piece that cannot reach the raster becomes its chord (the area
// between a curve and its chord lies inside its control points' box, so no pixel changes), and pieces of
// ordinary size go on to the flattener unchanged. A huge piece that reaches the raster only through a pen
// about as wide as its distance (a marker millions of pixels across with an edge as wide) is flattened here
// to a precision relative to its size, so that its vertex count, and the rasterizer's cells, do not grow
// with its size. Curves of ordinary size are never touched.
#pragma once

#include <agg_basics.h>
#include <agg_trans_affine.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quenlark::raster {

// Control-point boxes wider or taller than this many device pixels are cut.
inline constexpr double kHugeCurvePx = 65536.0;
// Pieces no larger than this share of their distance from the raster are flattened here, to this share of
// their size.
inline constexpr double kCoarseShare = 1.0 / 64.0;
inline constexpr double kCoarseTolerance = 1.0 / 65536.0;

template <class Source>
class HugeCurveSplitter {
public:
    // `to_device` maps the source's coordinates to device pixels; `reach` is how far beyond its curve a
    // piece can draw (stroke width, joins, anti-aliasing); the raster is [0, width] x [0, height].
    HugeCurveSplitter(Source& src, const agg::trans_affine& to_device, double width, double height, double reach)
        : src_(src), to_device_(to_device), x0_(-reach), y0_(-reach), x1_(width + reach), y1_(height + reach),
          raster_x1_(width), raster_y1_(height) {}

    void rewind(unsigned id) {
        src_.rewind(id);
        out_.clear();
        next_ = 0;
    }

    unsigned vertex(double* x, double* y) {
        if (next_ < out_.size()) return pop(x, y);
        out_.clear();
        next_ = 0;
        const unsigned cmd = src_.vertex(x, y);
        if (agg::is_move_to(cmd) || agg::is_line_to(cmd)) {
            last_ = {*x, *y};
            return cmd;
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
        double bx0 = INFINITY, by0 = INFINITY, bx1 = -INFINITY, by1 = -INFINITY;
        for (const P& p : pts) {
            double x = p.x, y = p.y;
            to_device_.transform(&x, &y);
            bx0 = std::min(bx0, x);
            bx1 = std::max(bx1, x);
            by0 = std::min(by0, y);
            by1 = std::max(by1, y);
        }
        const double size = std::max(bx1 - bx0, by1 - by0);
        if (!(size > kHugeCurvePx)) return Fate::Pass;
        if (bx1 < x0_ || bx0 > x1_ || by1 < y0_ || by0 > y1_) return Fate::Chord;
        // A piece small against its distance from the raster only reaches it through a pen about that wide;
        // what it draws there is known to a fraction of that distance (single-precision coordinates carry
        // about 2^-24 of it), so it is flattened to that precision instead of cut further.
        const double gap = std::max({bx0 - raster_x1_, raster_x0_ - bx1, by0 - raster_y1_, raster_y0_ - by1, 0.0});
        if (size <= gap * kCoarseShare || depth >= kMaxDepth) return Fate::Coarse;
        return Fate::Split;
    }

    // The piece as chords of equal parameter steps, as many as make it straight to within 2^-16 of its size
    // (2^-22 of its distance from the raster, a few units in the last place of single-precision coordinates).
    template <std::size_t N>
    void coarse(const P (&pts)[N]) {
        // How far the control points stand off the chord bounds how far the curve does.
        double size = 0.0, bend = 0.0;
        for (const P& p : pts) size = std::max(size, std::hypot(p.x - pts[0].x, p.y - pts[0].y));
        const double cx = pts[N - 1].x - pts[0].x, cy = pts[N - 1].y - pts[0].y, chord = std::hypot(cx, cy);
        for (std::size_t i = 1; i + 1 < N; ++i) {
            const double dx = pts[i].x - pts[0].x, dy = pts[i].y - pts[0].y;
            bend = std::max(bend, chord > 0.0 ? std::abs(dx * cy - dy * cx) / chord : std::hypot(dx, dy));
        }
        const double tolerance = size * kCoarseTolerance;
        const double steps = tolerance > 0.0 ? std::ceil(std::sqrt(bend / tolerance)) : 1.0;
        const int n = static_cast<int>(std::clamp(std::isfinite(steps) ? steps : 1.0, 1.0, 1024.0));
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n, u = 1.0 - t;
            P q;
            if constexpr (N == 3) {
                q = {u * u * pts[0].x + 2 * u * t * pts[1].x + t * t * pts[2].x,
                     u * u * pts[0].y + 2 * u * t * pts[1].y + t * t * pts[2].y};
            } else {
                q = {u * u * u * pts[0].x + 3 * u * u * t * pts[1].x + 3 * u * t * t * pts[2].x + t * t * t * pts[3].x,
                     u * u * u * pts[0].y + 3 * u * u * t * pts[1].y + 3 * u * t * t * pts[2].y + t * t * t * pts[3].y};
            }
            if (i == n) q = pts[N - 1];
            out_.push_back({q, agg::path_cmd_line_to});
        }
    }

    void quad(P a, P c, P e, int depth) {
        const P pts[] = {a, c, e};
        switch (classify(pts, depth)) {
            case Fate::Pass:
                out_.push_back({c, agg::path_cmd_curve3});
                out_.push_back({e, agg::path_cmd_curve3});
                return;
            case Fate::Chord: out_.push_back({e, agg::path_cmd_line_to}); return;
            case Fate::Coarse: coarse(pts); return;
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
                out_.push_back({c1, agg::path_cmd_curve4});
                out_.push_back({c2, agg::path_cmd_curve4});
                out_.push_back({e, agg::path_cmd_curve4});
                return;
            case Fate::Chord: out_.push_back({e, agg::path_cmd_line_to}); return;
            case Fate::Coarse: coarse(pts); return;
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
    std::vector<V> out_;
    std::size_t next_ = 0;
    P last_;
};

}  // namespace quenlark::raster

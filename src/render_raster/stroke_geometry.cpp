#include "render_raster/stroke_geometry.h"

#include <agg_basics.h>

#include <algorithm>
#include <cmath>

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

void append_subpath(VertexList& out, const Subpath& s) {
    for (std::size_t i = 0; i < s.pts.size(); ++i)
        out.push_back({s.pts[i].x, s.pts[i].y, i == 0 ? unsigned(agg::path_cmd_move_to) : unsigned(agg::path_cmd_line_to)});
    if (s.closed) out.push_back({0, 0, unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close)});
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
        double period = 0.0;
        for (float v : stroke.dash) period += v;
        if (period * f.scale >= kMinDashPeriodPx) {
            const double k = f.device_space ? f.scale : 1.0;
            for (float v : stroke.dash) f.dash.push_back(static_cast<double>(v) * k);
        }
    }
    return f;
}

VertexList dash_vertices(const VertexList& in, const std::vector<double>& dash) {
    std::vector<Subpath> subs = subpaths_of(in);
    double period = 0.0;
    for (double v : dash) period += v;
    double length = 0.0;
    for (auto& s : subs) {
        if (s.closed && !s.pts.empty()) s.pts.push_back(s.pts.front());
        for (std::size_t i = 1; i < s.pts.size(); ++i)
            length += std::hypot(s.pts[i].x - s.pts[i - 1].x, s.pts[i].y - s.pts[i - 1].y);
    }
    if (!std::isfinite(length) || length / period * static_cast<double>(dash.size()) > kMaxDashCount) return in;

    VertexList out;
    for (const auto& s : subs) {
        std::size_t index = 0;
        double left = dash[0];  // length still to go in the current dash entry
        bool on = true;
        bool pen_down = false;
        auto start_on = [&](double x, double y) {
            out.push_back({x, y, agg::path_cmd_move_to});
            pen_down = true;
        };
        if (s.pts.empty()) continue;
        if (on && left > 0.0) start_on(s.pts[0].x, s.pts[0].y);
        for (std::size_t i = 1; i < s.pts.size(); ++i) {
            const double x0 = s.pts[i - 1].x, y0 = s.pts[i - 1].y;
            const double x1 = s.pts[i].x, y1 = s.pts[i].y;
            const double seg = std::hypot(x1 - x0, y1 - y0);
            double at = 0.0;
            while (seg - at > left) {
                at += left;
                const double u = at / seg;
                const double x = x0 + (x1 - x0) * u, y = y0 + (y1 - y0) * u;
                if (on) {
                    if (pen_down) out.push_back({x, y, agg::path_cmd_line_to});
                    pen_down = false;
                } else {
                    start_on(x, y);
                }
                on = !on;
                index = (index + 1) % dash.size();
                left = dash[index];
            }
            left -= seg - at;
            if (on) {
                if (!pen_down) start_on(x0 + (x1 - x0) * (seg > 0 ? at / seg : 0.0), y0 + (y1 - y0) * (seg > 0 ? at / seg : 0.0));
                out.push_back({x1, y1, agg::path_cmd_line_to});
            }
        }
    }
    return out;
}

VertexList cull_to_rows(const VertexList& in, double lo, double hi) {
    VertexList out;
    out.reserve(in.size());
    for (const Subpath& s : subpaths_of(in)) {
        if (s.closed) {
            bool all_above = true, all_below = true;
            for (const auto& p : s.pts) {
                all_above = all_above && p.y < lo;
                all_below = all_below && p.y > hi;
            }
            if (!all_above && !all_below) append_subpath(out, s);
            continue;
        }
        if (s.pts.size() == 1) {
            if (s.pts[0].y >= lo && s.pts[0].y <= hi) append_subpath(out, s);
            continue;
        }
        // A join (the inner miter above all) can reach from its vertex as far as the vertex's longer segment,
        // so a vertex counts as far only with that reach added.
        const std::size_t n = s.pts.size();
        std::vector<double> reach(n, 0.0);
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double in = std::hypot(s.pts[i].x - s.pts[i - 1].x, s.pts[i].y - s.pts[i - 1].y);
            const double out_len = std::hypot(s.pts[i + 1].x - s.pts[i].x, s.pts[i + 1].y - s.pts[i].y);
            reach[i] = std::max(in, out_len);
        }
        auto above = [&](std::size_t i) { return s.pts[i].y + reach[i] < lo; };
        auto below = [&](std::size_t i) { return s.pts[i].y - reach[i] > hi; };
        bool pen_down = false;
        for (std::size_t i = 1; i < n; ++i) {
            if ((above(i - 1) && above(i)) || (below(i - 1) && below(i))) {
                pen_down = false;
                continue;
            }
            if (!pen_down) out.push_back({s.pts[i - 1].x, s.pts[i - 1].y, agg::path_cmd_move_to});
            out.push_back({s.pts[i].x, s.pts[i].y, agg::path_cmd_line_to});
            pen_down = true;
        }
    }
    return out;
}

}  // namespace quenlark::raster

#include "render_raster/pen_lines.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quenlark::raster {
namespace {

struct Pt {
    double x, y;
};
using Poly = std::vector<Pt>;

// Positive when p lies to the left of the directed line a -> b.
double side(Pt a, Pt b, Pt p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

double twice_area(const Poly& p) {
    double s = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) s += side({0.0, 0.0}, p[i], p[(i + 1) % p.size()]);
    return s;
}

// The part of the convex polygon k on the right of the directed line a -> b (where side() < 0).
Poly right_of(const Poly& k, Pt a, Pt b) {
    Poly out;
    for (std::size_t i = 0; i < k.size(); ++i) {
        const Pt p = k[i], q = k[(i + 1) % k.size()];
        const double sp = side(a, b, p), sq = side(a, b, q);
        if (sp < 0.0) out.push_back(p);
        if ((sp < 0.0) != (sq < 0.0)) {
            const double t = sp / (sp - sq);
            out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return out;
}

// The region of the box that the polygons met so far leave uncovered, kept while it stays convex: a polygon
// that covers all of it but the part beyond one of its edges cuts that part away; one that would leave two
// parts, or that the region's bounds cannot place, is drawn as it is.
class Uncovered {
public:
    explicit Uncovered(const DeviceBox& b)
        : region_{{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}}, box_(region_) {}

    // Whether `q` (convex, traced either way round) must still be drawn.
    bool take(const Poly& q) {
        if (region_.empty()) return false;
        const double way = twice_area(q) > 0.0 ? 1.0 : -1.0;
        int cutting = -1;
        for (std::size_t j = 0; j < q.size(); ++j) {
            const Pt a = q[j], b = q[(j + 1) % q.size()];
            bool inside = false, outside = false;
            for (const Pt& p : region_) {
                const double s = way * side(a, b, p);
                inside = inside || s > 0.0;
                outside = outside || s < 0.0;
            }
            if (!inside) return false;  // the region lies beyond this edge: q adds nothing to it
            if (!outside) continue;
            if (cutting >= 0) return true;  // two edges cross the region
            cutting = static_cast<int>(j);
        }
        if (cutting < 0) {
            region_.clear();  // q holds the whole region
            changed_ = true;
            return false;
        }
        const Pt a = q[cutting], b = q[(cutting + 1) % q.size()];
        region_ = way > 0.0 ? right_of(region_, a, b) : right_of(region_, b, a);
        changed_ = true;
        return false;
    }

    // The box traced the way `way` gives, and the uncovered region traced the other way round; nothing when
    // no polygon cut the box.
    void emit(std::vector<DevicePolygon>& out, double way) const {
        if (!changed_) return;
        auto add = [&](const Poly& p, bool reversed) {
            if (p.size() < 3) return;
            DevicePolygon d;
            for (std::size_t i = 0; i < p.size(); ++i) {
                const Pt& v = p[reversed ? p.size() - 1 - i : i];
                d.xs.push_back(v.x);
                d.ys.push_back(v.y);
            }
            out.push_back(std::move(d));
        };
        const bool box_forward = way > 0.0;  // the box is traced counter-clockwise (positive area) as made
        add(box_, !box_forward);
        add(region_, box_forward == (twice_area(region_) > 0.0));
    }

private:
    Poly region_;
    Poly box_;
    bool changed_ = false;
};

bool meets(const Poly& q, const DeviceBox& b) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Pt& p : q) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return x1 >= b.x0 && x0 <= b.x1 && y1 >= b.y0 && y0 <= b.y1;
}

// The lines with each run of lines that go on in one direction from where the one before ends (those of two
// pieces of a curve meeting at the point where both touch it) joined into one line. The pen of a line that
// ends where a ring's pen reaches its centre has a corner at that centre; joined, the two cover all around it.
std::vector<ApartLine> joined(std::span<const ApartLine> lines) {
    constexpr double kStraight = 0x1p-40;  // the sine of the largest angle between lines taken as one
    std::vector<ApartLine> out;
    out.reserve(lines.size());
    for (const ApartLine& l : lines) {
        if (!out.empty()) {
            ApartLine& last = out.back();
            const double ax = last.x1 - last.x0, ay = last.y1 - last.y0, bx = l.x1 - l.x0, by = l.y1 - l.y0;
            const double lengths = std::hypot(ax, ay) * std::hypot(bx, by);
            if (last.x1 == l.x0 && last.y1 == l.y0 && ax * bx + ay * by > 0.0 &&
                std::abs(ax * by - ay * bx) <= kStraight * lengths) {
                last.x1 = l.x1;
                last.y1 = l.y1;
                continue;
            }
        }
        out.push_back(l);
    }
    return out;
}

}  // namespace

std::vector<DevicePolygon> pen_along_lines(std::span<const ApartLine> given, double half_width,
                                           const agg::trans_affine& to_device, const DeviceBox& box) {
    const std::vector<ApartLine> lines = joined(given);
    // Anti-aliasing reaches a pixel beyond the box; the box's own edges then change no pixel of it.
    const DeviceBox grown{box.x0 - 2.0, box.y0 - 2.0, box.x1 + 2.0, box.y1 + 2.0};
    Uncovered uncovered(grown);
    std::vector<DevicePolygon> out;
    double way = 0.0;  // the way round the stroker traces, on the device
    auto take = [&](std::initializer_list<Pt> corners) {
        Poly q;
        for (Pt c : corners) {
            to_device.transform(&c.x, &c.y);
            if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
            q.push_back(c);
        }
        if (!meets(q, grown) || !uncovered.take(q)) return;
        DevicePolygon d;
        for (const Pt& p : q) {
            d.xs.push_back(p.x);
            d.ys.push_back(p.y);
        }
        out.push_back(std::move(d));
    };
    const ApartLine* prev = nullptr;
    Pt prev_n{};
    for (const ApartLine& l : lines) {
        const double len = std::hypot(l.x1 - l.x0, l.y1 - l.y0);
        if (!(len > 0.0)) continue;
        // Traced as the stroker traces a segment with butt caps: the start's left corner, its right corner,
        // the end's right corner, the end's left corner (left and right swap with the sign of the width).
        const Pt n{-(l.y1 - l.y0) / len * half_width, (l.x1 - l.x0) / len * half_width};
        const Poly rect{{l.x0 + n.x, l.y0 + n.y}, {l.x0 - n.x, l.y0 - n.y}, {l.x1 - n.x, l.y1 - n.y}, {l.x1 + n.x, l.y1 + n.y}};
        if (way == 0.0) {
            Poly d = rect;
            for (Pt& p : d) to_device.transform(&p.x, &p.y);
            const double a = twice_area(d);
            if (a != 0.0 && std::isfinite(a)) way = a > 0.0 ? 1.0 : -1.0;
        }
        take({rect[0], rect[1], rect[2], rect[3]});
        if (prev && prev->x1 == l.x0 && prev->y1 == l.y0) {
            // The gap opens on the side away from the turn: between the earlier rectangle's end corner and
            // the later one's start corner there, traced the way round the rectangles are.
            const double turn = prev_n.x * n.y - prev_n.y * n.x;  // the sign of the turn to the left
            const double s = (turn > 0.0 ? -1.0 : 1.0) * (half_width > 0.0 ? 1.0 : -1.0);
            const Pt v{l.x0, l.y0}, p{l.x0 + s * prev_n.x, l.y0 + s * prev_n.y}, q{l.x0 + s * n.x, l.y0 + s * n.y};
            const bool as_rect = (side(v, p, q) > 0.0) == (half_width > 0.0);
            if (turn != 0.0) take({v, as_rect ? p : q, as_rect ? q : p});
        }
        prev = &l;
        prev_n = n;
    }
    if (way != 0.0) uncovered.emit(out, way);
    return out;
}

}  // namespace quenlark::raster

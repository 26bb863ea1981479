// One-pass polyline simplification in device space.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "core/scene.h"

namespace quenlark::data {

// Streams one run of points (at least three) through the simplifier; kept points go to sink(Point).
// Points are absorbed while the path deviates at most `threshold` to the left plus right of the current
// direction and does not turn back behind its origin; the first and last points are always kept, only
// points of the run are emitted, never reordered.
template <class Sink>
class RunSimplifier {
public:
    RunSimplifier(double threshold, Sink sink) : d_(threshold), d2_(threshold * threshold), sink_(sink) {}

    void begin(quenlark_core::Point p0) {
        origin_ = p0;
        has_dir_ = has_candidate_ = false;
        left_ = right_ = 0.0;
        put(p0);
    }

    void feed(quenlark_core::Point q) {
        if (!has_dir_ && absorbed_without_direction(q)) return;
        measure(q);
        candidate_ = q;
    }

    void end(quenlark_core::Point last) {
        if (!(last_put_ == last)) put(last);
    }

private:
    struct Vec {
        double x, y;
    };
    static Vec sub(quenlark_core::Point a, quenlark_core::Point b) { return {a.x - b.x, a.y - b.y}; }
    static double norm2(Vec a) { return a.x * a.x + a.y * a.y; }

    // Until the candidate lies farther than the threshold from the origin, each point replaces it and sets
    // the direction; the first point beyond is measured against that direction.
    bool absorbed_without_direction(quenlark_core::Point q) {
        if (!has_candidate_ || norm2(sub(candidate_, origin_)) <= d2_) {
            candidate_ = q;
            dir_ = sub(q, origin_);
            has_candidate_ = true;
            return true;
        }
        has_dir_ = true;
        return false;
    }

    void measure(quenlark_core::Point q) {
        const Vec v = sub(q, origin_);
        const double along = dir_.x * v.x + dir_.y * v.y;
        double h = norm2(v) - along * along / norm2(dir_);
        if (std::isnan(h) || h < 0.0) h = 0.0;
        if (dir_.x * v.y - dir_.y * v.x >= 0.0)
            left_ = std::max(left_, h);
        else
            right_ = std::max(right_, h);
        if (along < 0.0 || std::sqrt(left_) + std::sqrt(right_) > d_) emit_candidate(q);
    }

    void emit_candidate(quenlark_core::Point q) {
        put(candidate_);
        origin_ = candidate_;
        left_ = right_ = 0.0;
        const Vec next = sub(q, candidate_);
        has_dir_ = norm2(next) > d2_;
        if (has_dir_) dir_ = next;
        // Without a direction the next point read restarts the search from the new origin.
        has_candidate_ = has_dir_;
    }

    void put(quenlark_core::Point p) {
        last_put_ = p;
        sink_(p);
    }

    double d_, d2_;
    Sink sink_;
    quenlark_core::Point origin_{}, candidate_{}, last_put_{};
    Vec dir_{0.0, 0.0};
    bool has_dir_ = false, has_candidate_ = false;
    double left_ = 0.0, right_ = 0.0;
};

// Whether runs are simplified at all: a threshold <= 0 keeps every point.
inline bool simplifies(double threshold) { return !(threshold <= 0.0); }

// Appends the simplified run to `out`; runs of at most two points, and any run when the threshold is
// <= 0, are appended unchanged.
inline void simplify_run(std::span<const quenlark_core::Point> run, double threshold,
                         std::vector<quenlark_core::Point>& out) {
    if (run.size() <= 2 || !simplifies(threshold)) {
        out.insert(out.end(), run.begin(), run.end());
        return;
    }
    RunSimplifier s(threshold, [&out](quenlark_core::Point p) { out.push_back(p); });
    s.begin(run.front());
    for (std::size_t i = 1; i < run.size(); ++i) s.feed(run[i]);
    s.end(run.back());
}

}  // namespace quenlark::data

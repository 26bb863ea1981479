#include "module/line_simplify.h"

#include <algorithm>
#include <cmath>

namespace quenlark::module {

using quenlark_core::Point;

namespace {

struct Vec {
    double x, y;
};

Vec sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double norm2(Vec a) { return a.x * a.x + a.y * a.y; }

// The simplifier's state between points: the last emitted point, the direction from it (when one has
// been established), the candidate and the largest squared deviations on either side.
class Simplifier {
public:
    Simplifier(double threshold, std::vector<Point>& out) : d_(threshold), d2_(threshold * threshold), out_(out) {}

    void start(Point p0) {
        out_.push_back(p0);
        origin_ = p0;
    }

    void feed(Point q) {
        if (!has_dir_) {
            absorb_without_direction(q);
            return;
        }
        measure(q);
        candidate_ = q;
    }

    void finish(Point last) {
        if (!(out_.back() == last)) out_.push_back(last);
    }

private:
    // Until the candidate is farther than the threshold from the origin, each point replaces it and sets
    // the direction; the first point beyond is measured against that direction.
    void absorb_without_direction(Point q) {
        if (!has_candidate_ || norm2(sub(candidate_, origin_)) <= d2_) {
            candidate_ = q;
            dir_ = sub(q, origin_);
            has_candidate_ = true;
            return;
        }
        has_dir_ = true;
        measure(q);
        candidate_ = q;
    }

    void measure(Point q) {
        const Vec v = sub(q, origin_);
        const double along = dot(dir_, v);
        double h = norm2(v) - along * along / norm2(dir_);
        if (std::isnan(h) || h < 0.0) h = 0.0;
        if (dir_.x * v.y - dir_.y * v.x >= 0.0)
            left_ = std::max(left_, h);
        else
            right_ = std::max(right_, h);
        if (along < 0.0 || std::sqrt(left_) + std::sqrt(right_) > d_) emit(q);
    }

    void emit(Point q) {
        out_.push_back(candidate_);
        origin_ = candidate_;
        left_ = right_ = 0.0;
        const Vec next = sub(q, candidate_);
        has_dir_ = norm2(next) > d2_;
        if (has_dir_) dir_ = next;
        // Without a direction the next point read restarts the search from the new origin.
        has_candidate_ = has_dir_;
    }

    double d_, d2_;
    std::vector<Point>& out_;
    Point origin_{};
    Point candidate_{};
    Vec dir_{0.0, 0.0};
    bool has_dir_ = false;
    bool has_candidate_ = false;
    double left_ = 0.0, right_ = 0.0;
};

}  // namespace

void simplify_run(std::span<const Point> run, double threshold, std::vector<Point>& out) {
    if (run.empty()) return;
    if (threshold <= 0.0 || run.size() <= 2) {
        out.insert(out.end(), run.begin(), run.end());
        return;
    }
    Simplifier s(threshold, out);
    s.start(run.front());
    for (std::size_t i = 1; i < run.size(); ++i) s.feed(run[i]);
    s.finish(run.back());
}

}  // namespace quenlark::module

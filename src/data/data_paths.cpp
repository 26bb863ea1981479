/*
 * Builds single path nodes from raw coordinate arrays through a DeviceMap: a closed, filled band
 * outline and a stroked polyline. The band collects lo-side points forward and hi-side points
 * backward in one loop, then joins them. The line streams device points from for_each_device_point
 * into LineWriter, which starts a new subpath after each non-finite point and, when simplifying,
 * passes runs of three or more points through RunSimplifier.
 */
#include "data/data_paths.h"

#include <algorithm>
#include <vector>

#include "core/geometry.h"
#include "data/device_points.h"
#include "data/line_simplify.h"

namespace quenlark::data {

using quenlark_core::BezierPath;
using quenlark_core::PathNode;
using quenlark_core::Point;

std::optional<PathNode> make_band_node(std::span<const double> seq, std::span<const double> lo,
                                       std::span<const double> hi, const DeviceMap& map, quenlark_core::Color fill,
                                       bool swap_axes) {
    const std::size_t n = std::min({seq.size(), lo.size(), hi.size()});
    if (n < 2) return std::nullopt;
    auto device = [&](double along, double bound) { return swap_axes ? map(bound, along) : map(along, bound); };
    std::vector<Point> forward, backward;
    forward.reserve(n);
    backward.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // k walks the samples from the end, so backward holds the hi bound reversed and appending
        // it after forward traces the outline round: for n = 3, forward is lo 0,1,2 and backward
        // hi 2,1,0.
        const std::size_t k = n - 1 - i;
        const Point f = device(seq[i], lo[i]);
        const Point b = device(seq[k], hi[k]);
        if (is_finite(f)) forward.push_back(f);
        if (is_finite(b)) backward.push_back(b);
    }
    // Two points or fewer cannot enclose an area.
    if (forward.size() + backward.size() <= 2) return std::nullopt;

    forward.insert(forward.end(), backward.begin(), backward.end());
    PathNode node;
    quenlark_core::append_polyline(node.path, forward);
    node.path.close();
    node.fill = fill;
    return node;
}

namespace {

// Writes runs of finite device points into a path as they arrive: a MoveTo per run, and runs of more than
// two points simplified on the fly, so no run is buffered.
class LineWriter {
public:
    LineWriter(BezierPath& path, bool simplify, double threshold)
        : path_(path), simplify_(simplify && simplifies(threshold)), simplifier_(threshold, PathSink{this}) {}

    void add(Point p) {
        if (!simplify_) {
            put(p);
        } else if (count_ < 2) {
            head_[count_] = p;
        } else {
            if (count_ == 2) {
                simplifier_.begin(head_[0]);
                simplifier_.feed(head_[1]);
            }
            simplifier_.feed(p);
            // Kept for end(), so the run's last point is always written.
            last_ = p;
        }
        ++count_;
    }

    void end_run() {
        if (simplify_ && count_ > 2) {
            simplifier_.end(last_);
        } else if (simplify_) {
            for (std::size_t i = 0; i < count_; ++i) put(head_[i]);
        }
        count_ = 0;
        // The next point written then opens a new subpath with a MoveTo.
        run_started_ = false;
    }

private:
    struct PathSink {
        LineWriter* writer;
        // Simplifier output goes through put, so its first point also opens the run with a MoveTo.
        void operator()(Point p) const { writer->put(p); }
    };

    void put(Point p) {
        if (run_started_)
            path_.line_to(p);
        else
            path_.move_to(p);
        run_started_ = true;
    }

    BezierPath& path_;
    bool simplify_;
    RunSimplifier<PathSink> simplifier_;
    std::size_t count_ = 0;
    Point head_[2]{};
    Point last_{};
    bool run_started_ = false;
};

}  // namespace

PathNode make_line_node(std::span<const double> xs, std::span<const double> ys, const DeviceMap& map,
                        const LineOptions& options) {
    PathNode node;
    node.stroke = options.stroke;
    const std::size_t n = std::min(xs.size(), ys.size());
    LineWriter writer(node.path, options.simplify, options.simplify_threshold);
    // Without simplifying, each finite point adds one element, so n is an upper bound.
    if (!options.simplify) node.path.elements.reserve(n);
    for_each_device_point(xs, ys, map, [&](std::size_t, Point p) {
        if (is_finite(p))
            writer.add(p);
        else
            writer.end_run();
    });
    // Flushes the run still open after the last point.
    writer.end_run();
    return node;
}

}  // namespace quenlark::data

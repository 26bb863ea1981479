/*
 * Tests the polyline simplifier, the device map from data to device coordinates, and the line and
 * band path nodes built from data arrays. simplify_run is checked against worked runs and against
 * step_by_step, a second, plain reading of its steps, on random runs. Line nodes must equal
 * mapping each point, splitting at non-finite points, simplifying each run and appending it as a
 * polyline, on small inputs and on large ones mapped in windows on the worker pool.
 */
#include "data/data_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "core/geometry.h"
#include "data/line_simplify.h"
#include "data/scene_builder.h"
#include "param_names.h"

using namespace quenlark::data;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs simplify_run into an empty vector and returns what it appended.
std::vector<Point> simplified(const std::vector<Point>& run, double threshold) {
    std::vector<Point> out;
    simplify_run(run, threshold, out);
    return out;
}

struct SimplifyCase {
    const char* what;
    std::vector<Point> run;
    double threshold;
    std::vector<Point> expected;
};

class Simplifier : public ::testing::TestWithParam<SimplifyCase> {};

TEST_P(Simplifier, WorkedRuns) {
    EXPECT_EQ(simplified(GetParam().run, GetParam().threshold), GetParam().expected) << GetParam().what;
}

// The expected results show that the first and last points are always kept, and that a corner is
// kept. A zigzag whose deviations lie on both sides is kept whole. A run returning to its start
// collapses to that start. Points all within the threshold of the start keep only the ends. A
// threshold of zero or below keeps everything, and a reversal behind the origin keeps the turning
// point.
INSTANTIATE_TEST_SUITE_P(
    Table, Simplifier,
    ::testing::Values(
        SimplifyCase{"corner", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, 0.1, {{0, 0}, {2, 0}, {2, 2}}},
        SimplifyCase{"zigzag beyond the threshold",
                     {{0, 0}, {1, 0.05}, {2, -0.05}, {3, 0.05}, {4, 0}},
                     0.1,
                     {{0, 0}, {1, 0.05}, {2, -0.05}, {3, 0.05}, {4, 0}}},
        SimplifyCase{"returns along itself", {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0}}, 0.1, {{0, 0}}},
        SimplifyCase{"close collinear points", {{0, 0}, {0.01, 0}, {0.02, 0}}, 0.1, {{0, 0}, {0.02, 0}}},
        SimplifyCase{"zero threshold keeps all", {{0, 0}, {1, 0}, {2, 0}}, 0.0, {{0, 0}, {1, 0}, {2, 0}}},
        SimplifyCase{"negative threshold keeps all", {{0, 0}, {1, 0}, {2, 0}}, -1.0, {{0, 0}, {1, 0}, {2, 0}}},
        SimplifyCase{"turning back behind the origin",
                     {{0, 0}, {1, 0}, {2, 0}, {-1, 0}},
                     0.1,
                     {{0, 0}, {2, 0}, {-1, 0}}},
        SimplifyCase{"two points unchanged", {{0, 0}, {0, 0}}, 0.1, {{0, 0}, {0, 0}}}),
    [](const auto& info) { return quenlark_test::name_from_words(info.param.what); });

TEST(Simplifier, LongStraightRunKeepsItsEnds) {
    std::vector<Point> run;
    // 1001 collinear points on the line y = x / 2 reduce to the two ends.
    for (int i = 0; i <= 1000; ++i) run.push_back({0.5 * i, 0.25 * i});
    EXPECT_EQ(simplified(run, 0.1), (std::vector<Point>{{0, 0}, {500, 250}}));
}

// A wobbled circle must simplify to a proper subsequence of its points that keeps both ends and
// the original order.
TEST(Simplifier, EmitsOnlyRunPointsInOrder) {
    std::vector<Point> run;
    for (int i = 0; i < 400; ++i) {
        const double a = i * 0.05;
        run.push_back({30 * std::cos(a) + 0.3 * std::sin(7 * a), 30 * std::sin(a)});
    }
    const auto out = simplified(run, 0.5);
    ASSERT_GE(out.size(), 2u);
    EXPECT_LT(out.size(), run.size());
    EXPECT_EQ(out.front(), run.front());
    EXPECT_EQ(out.back(), run.back());
    std::size_t at = 0;
    for (const Point& p : out) {
        while (at < run.size() && !(run[at] == p)) ++at;
        ASSERT_LT(at, run.size()) << "not a run point, or out of order";
        ++at;
    }
}

// The simplifier written out a second time as a plain loop over its steps (no streaming, no state object),
// to compare with on many small runs: grid points with repeats, near-straight wobbles and scattered points.
std::vector<Point> step_by_step(const std::vector<Point>& p, double d) {
    // A threshold of zero or below returns the run unchanged. p must not be empty, because p[0] is
    // read.
    if (d <= 0) return p;
    std::vector<Point> out{p[0]};
    // O is the origin of the current segment, C the candidate end, D the direction from O, and L
    // and R the largest squared perpendicular distances seen on the left and right of D.
    Point O = p[0];
    bool has_dir = false;
    double Dx = 0, Dy = 0, L = 0, R = 0;
    Point C{};
    std::size_t i = 1;
    const std::size_t m = p.size();
    std::optional<Point> current;  // the current point Q for step 4
    while (true) {
        if (!has_dir) {
            // step 3
            if (i >= m) break;
            C = p[i++];
            Dx = C.x - O.x; Dy = C.y - O.y;
            current.reset();
            while (i < m) {
                const Point Q = p[i++];
                const double cx = C.x - O.x, cy = C.y - O.y;
                // A candidate within d of O is replaced by the next point, so the direction comes
                // from the first point farther than d. If the run ends first, only the last point
                // is appended later.
                if (cx * cx + cy * cy <= d * d) {
                    C = Q; Dx = Q.x - O.x; Dy = Q.y - O.y;
                } else {
                    current = Q;
                    break;
                }
            }
            if (!current) break;
            has_dir = true;
        }
        // step 4
        const Point Q = *current;
        const double Vx = Q.x - O.x, Vy = Q.y - O.y;
        const double l = Dx * Dx + Dy * Dy;
        const double dot = Dx * Vx + Dy * Vy;
        // Squared distance of Q from the line through O along D: |V|^2 - (D.V)^2 / |D|^2. For
        // example, D = (1, 0) and Q = (2, 0.05) give 4.0025 - 4 = 0.0025, a distance of 0.05.
        // Zero-length D gives NaN, and rounding can go negative, so both clamp to 0.
        double h = (Vx * Vx + Vy * Vy) - dot * dot / l;
        if (std::isnan(h) || h < 0) h = 0;
        // A non-negative cross product puts Q on the left, which counts towards L; otherwise it
        // counts towards R.
        if (Dx * Vy - Dy * Vx >= 0) L = std::max(L, h); else R = std::max(R, h);
        // step 5
        if (dot < 0 || std::sqrt(L) + std::sqrt(R) > d) {
            out.push_back(C);
            O = C; L = R = 0;
            const double qx = Q.x - C.x, qy = Q.y - C.y;
            // The new direction is taken from C to Q only if Q is farther than d from C; otherwise
            // step 3 searches again from the new origin.
            if (qx * qx + qy * qy > d * d) { Dx = qx; Dy = qy; has_dir = true; } else has_dir = false;
        }
        // step 6
        C = Q;
        if (!has_dir) { current.reset(); continue; }
        if (i >= m) break;
        current = p[i++];
    }
    // The last point is appended unless the last kept point already equals it.
    if (!(out.back() == p.back())) out.push_back(p.back());
    return out;
}


}  // namespace

TEST(Simplifier, AgreesWithAStepByStepReadingOnRandomRuns) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int t = 0; t < 20000; ++t) {
        // Runs of 3 to 14 points, with thresholds of 0, 0.1, 0.2 or 0.3, so zero is tested too.
        const int m = 3 + static_cast<int>(rng() % 12);
        const double d = static_cast<double>(rng() % 4) * 0.1;
        const int mode = static_cast<int>(rng() % 3);
        std::vector<Point> run;
        for (int k = 0; k < m; ++k) {
            // Mode 0 draws from a 5 x 5 grid with spacing 0.05, so repeats and points within the
            // threshold are common. Mode 1 is near straight, with x steps of 0.3 and wobbles of up
            // to 0.04. Mode 2 scatters points uniformly over [-1, 1]^2.
            if (mode == 0)
                run.push_back({static_cast<double>(rng() % 5) * 0.05, static_cast<double>(rng() % 5) * 0.05});
            else if (mode == 1)
                run.push_back({k * 0.3 + (static_cast<int>(rng() % 3) - 1) * 0.04, (static_cast<int>(rng() % 3) - 1) * 0.04});
            else
                run.push_back({unit(rng), unit(rng)});
        }
        ASSERT_EQ(simplified(run, d), step_by_step(run, d)) << "case " << t;
    }
}

namespace {

// A path element reduced to its verb and its first point.
struct Element {
    PathVerb verb;
    Point p;
};

std::vector<Element> elements(const BezierPath& path) {
    std::vector<Element> out;
    for (const auto& e : path.elements) out.push_back({e.verb, e.pts[0]});
    return out;
}

void expect_elements(const BezierPath& path, const std::vector<Element>& want) {
    const auto got = elements(path);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].verb, want[i].verb) << i;
        // ClosePath points are not compared.
        if (want[i].verb != PathVerb::ClosePath) {
            EXPECT_EQ(got[i].p, want[i].p) << i;
        }
    }
}

constexpr PathVerb M = PathVerb::MoveTo, L = PathVerb::LineTo, Z = PathVerb::ClosePath;

// A width-2 stroke with round caps and joins. simplify and threshold set how make_line_node thins
// runs.
LineOptions line_options(bool simplify = true, double threshold = 0.1) {
    LineOptions o;
    o.stroke = make_stroke(2.0, Color{1, 2, 3, 4}, std::nullopt, "round", "round");
    o.simplify = simplify;
    o.simplify_threshold = threshold;
    return o;
}

}  // namespace

TEST(DeviceMap, ScaleThenAffine) {
    // x passes through log10 and then 2x + 1, so 100 goes to 2 and then to 5. y stays linear and
    // maps to -3y + 100, so 5 goes to 85. log of 0 and an infinite y both give non-finite points.
    DeviceMap map{2.0, 1.0, -3.0, 100.0, ScaleFn::parse("log"), ScaleFn::parse("linear")};
    EXPECT_EQ(map(100.0, 5.0), (Point{5.0, 85.0}));
    EXPECT_FALSE(is_finite(map(0.0, 5.0)));
    EXPECT_FALSE(is_finite(map(10.0, kInf)));
}

TEST(LineNode, NonFiniteBreaksRuns) {
    const double xs[] = {0, 1, 2, 3};
    const double ys[] = {1, kNaN, 2, 3};
    const PathNode n = make_line_node(xs, ys, DeviceMap{}, line_options());
    // The NaN at index 1 ends the first run after one point, which stays as a lone MoveTo, and the
    // next run starts with a new MoveTo.
    expect_elements(n.path, {{M, {0, 1}}, {M, {2, 2}}, {L, {3, 3}}});
    ASSERT_TRUE(n.stroke);
    EXPECT_EQ(n.stroke->width, 2.0);
    EXPECT_EQ(n.stroke->cap, LineCap::Round);
    EXPECT_FALSE(n.fill);
}

TEST(LineNode, AllNonFiniteGivesAnEmptyPath) {
    const double xs[] = {kNaN, kInf, 1};
    const double ys[] = {1, 2, -kInf};
    // Every point has a non-finite coordinate, and empty arrays likewise give an empty path.
    EXPECT_TRUE(make_line_node(xs, ys, DeviceMap{}, line_options()).path.empty());
    EXPECT_TRUE(make_line_node({}, {}, DeviceMap{}, line_options()).path.empty());
}

TEST(LineNode, LogScaleDropsNonPositiveAndUsesShorterArray) {
    const double xs[] = {1, 10, 0, 100, 1000, 5};
    const double ys[] = {0, 1, 2, 3, 4};
    // Scale 1 with offset 0 after log10 maps x values 1, 10, 100 and 1000 to 0, 1, 2 and 3. x = 0
    // has no log and splits the runs, and the sixth x has no y, so it is never read.
    DeviceMap map{1.0, 0.0, 1.0, 0.0, ScaleFn::parse("log"), ScaleFn{}};
    const PathNode n = make_line_node(xs, ys, map, line_options(false));
    expect_elements(n.path, {{M, {0, 0}}, {L, {1, 1}}, {M, {2, 3}}, {L, {3, 4}}});
}

TEST(LineNode, SimplifyOffOrZeroThresholdKeepsEveryPoint) {
    const double xs[] = {0, 0.01, 0.02, 0.03};
    const double ys[] = {0, 0, 0, 0};
    // With simplification off, or on with a zero threshold, all four points stay; at the default
    // 0.1 only the ends remain.
    for (const LineOptions& o : {line_options(false), line_options(true, 0.0)})
        EXPECT_EQ(make_line_node(xs, ys, DeviceMap{}, o).path.elements.size(), 4u);
    expect_elements(make_line_node(xs, ys, DeviceMap{}, line_options()).path, {{M, {0, 0}}, {L, {0.03, 0}}});
}

TEST(BandNode, OutlineForwardThenBackward) {
    const double seq[] = {0, 1, 2};
    const double lo[] = {0, 0, 0};
    const double hi[] = {1, 2, 3};
    const auto n = make_band_node(seq, lo, hi, DeviceMap{}, Color{9, 8, 7, 6}, false);
    ASSERT_TRUE(n);
    // The lower edge runs forward through (seq, lo), the upper edge runs backward through (seq,
    // hi), and the path closes. The band is filled with the given colour, has no stroke, and uses
    // nonzero winding.
    expect_elements(n->path, {{M, {0, 0}}, {L, {1, 0}}, {L, {2, 0}}, {L, {2, 3}}, {L, {1, 2}}, {L, {0, 1}}, {Z, {}}});
    EXPECT_EQ(n->fill, (Color{9, 8, 7, 6}));
    EXPECT_FALSE(n->stroke);
    EXPECT_FALSE(n->evenodd);

    // With swap set, seq becomes y and the bounds become x, so the points are (lo, seq) and then
    // (hi, seq) in reverse.
    const auto swapped = make_band_node(seq, lo, hi, DeviceMap{}, Color{}, true);
    expect_elements(swapped->path,
                    {{M, {0, 0}}, {L, {0, 1}}, {L, {0, 2}}, {L, {3, 2}}, {L, {2, 1}}, {L, {1, 0}}, {Z, {}}});
}

TEST(BandNode, UsesTheShortestArrayAndDropsNonFiniteVertices) {
    const double seq[] = {0, 1, 2, 3, 4};
    const double lo[] = {0, kNaN, 0, 0, 0};
    const double hi[] = {1, 1, 1};
    // hi sets the count at 3. The NaN lower bound at seq 1 drops only that vertex, and the upper
    // vertex (1, 1) stays.
    const auto n = make_band_node(seq, lo, hi, DeviceMap{}, Color{}, false);
    ASSERT_TRUE(n);
    expect_elements(n->path, {{M, {0, 0}}, {L, {2, 0}}, {L, {2, 1}}, {L, {1, 1}}, {L, {0, 1}}, {Z, {}}});
}

TEST(BandNode, TooFewSamplesOrFinitePointsGiveNothing) {
    const double one[] = {1};
    // A single sample gives no node. Of the other two cases, two finite vertices give none and
    // three give a node.
    EXPECT_FALSE(make_band_node(one, one, one, DeviceMap{}, Color{}, false));
    const double seq[] = {0, 1};
    const double lo[] = {kNaN, kNaN};
    const double hi[] = {1, 1};
    EXPECT_FALSE(make_band_node(seq, lo, hi, DeviceMap{}, Color{}, false));
    const double lo_one[] = {kNaN, 0};
    EXPECT_TRUE(make_band_node(seq, lo_one, hi, DeviceMap{}, Color{}, false));
}

TEST(LineNode, StreamedRunsMatchTheSimplifierRunByRun) {
    std::vector<double> xs, ys;
    double y = 0;
    for (int i = 0; i < 3000; ++i) {
        y += std::sin(i * 0.37) * 0.3;
        xs.push_back(i * 0.05);
        // NaNs fall at index 0, periodically, and close together: 1501 becomes a one-point run and
        // 1601 to 1602 a two-point run. flush also runs on empty runs, since index 0 is NaN, and
        // they must add nothing.
        ys.push_back(i % 250 == 7 || i % 997 == 0 || i == 1500 || i == 1502 || i == 1600 || i == 1603 ? kNaN : y);
    }
    // Expected: split at the non-finite points, each run through simplify_run.
    BezierPath expected;
    std::vector<Point> run;
    auto flush = [&] {
        std::vector<Point> kept;
        simplify_run(run, 0.1, kept);
        quenlark_core::append_polyline(expected, kept);
        run.clear();
    };
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (std::isnan(ys[i]))
            flush();
        else
            run.push_back({xs[i], ys[i]});
    }
    flush();
    const PathNode n = make_line_node(xs, ys, DeviceMap{}, line_options());
    EXPECT_EQ(n.path, expected);
    // Simplification must drop points from the noisy curve.
    EXPECT_LT(n.path.elements.size(), xs.size());
}

namespace {

// Names of the x and y norms, as ScaleFn::parse reads them.
struct ScalePair {
    const char* x_scale;
    const char* y_scale;
};

// A noisy series over several windows of points, with non-finite values and values outside the log and
// logit domains among them.
void large_series(std::size_t n, std::vector<double>& xs, std::vector<double>& ys) {
    xs.resize(n);
    ys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = 1e-3 + static_cast<double>(i) * (0.998 / static_cast<double>(n));
        ys[i] = 0.5 + 0.45 * std::sin(static_cast<double>(i) * 0.0137) + 0.01 * std::sin(static_cast<double>(i));
        if (i % 9973 == 5) xs[i] = kNaN;
        if (i % 7919 == 3) ys[i] = -kInf;
        if (i % 6007 == 1) xs[i] = 0.0;
        if (i % 5003 == 2) ys[i] = -0.25;
        if (i % 4001 == 4) ys[i] = 1.0;
    }
}

class LargeLine : public ::testing::TestWithParam<ScalePair> {};

// However the points are mapped (on the worker pool in windows, or as they are read), the node is the one
// that mapping each point in turn, breaking at non-finite points and simplifying each run gives.
TEST_P(LargeLine, SameNodeAsMappingPointByPoint) {
    std::vector<double> xs, ys;
    large_series(150'001, xs, ys);
    // xs has 150001 values and ys only 149000, so the expected path reads just ys.size() points.
    ys.resize(149'000);  // the shorter array sets the count
    const DeviceMap map{300.0, 20.0, -200.0, 400.0, ScaleFn::parse(GetParam().x_scale),
                        ScaleFn::parse(GetParam().y_scale)};
    // Both a 0.1 threshold and no simplification, which the zero threshold of the expected path
    // matches.
    for (const bool simplify : {true, false}) {
        BezierPath expected;
        std::vector<Point> run;
        auto flush = [&] {
            std::vector<Point> kept;
            simplify_run(run, simplify ? 0.1 : 0.0, kept);
            quenlark_core::append_polyline(expected, kept);
            run.clear();
        };
        for (std::size_t i = 0; i < ys.size(); ++i) {
            const Point p = map(xs[i], ys[i]);
            if (is_finite(p))
                run.push_back(p);
            else
                flush();
        }
        flush();
        EXPECT_EQ(make_line_node(xs, ys, map, line_options(simplify)).path, expected) << simplify;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LargeLine,
                         ::testing::Values(ScalePair{"log", "linear"}, ScalePair{"linear", "symlog:0.1"},
                                           ScalePair{"logit", "log"}, ScalePair{"linear", "linear"}),
                         [](const auto& info) {
                             // Names are built from both norm names, for example log_by_linear.
                             return quenlark_test::name_from_text(info.param.x_scale) + "_by_" +
                                    quenlark_test::name_from_text(info.param.y_scale);
                         });

}  // namespace

/*
 * Checks how blit_tile composites a tile into a pixel target, and how a markers node compares with
 * the same markers drawn one node per position. Small helpers build a 3 x 3 canvas and a 200 x 120
 * scene of circle markers, either as one node or split into one node per position. Scenes are
 * rendered through render_pixmap, and the byte buffers are compared by their largest and mean
 * per-byte difference. The marker tests cover offsets on and off an eighth-pixel grid, the 63/64
 * position threshold, per-marker colours under a stroke, large templates and phase rounding.
 */
#include "render_raster/marker_stamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/geometry.h"
#include "render_raster/raster_path.h"
#include "render_raster/render_pixmap.h"

using namespace quenlark::raster;
using namespace quenlark_core;

namespace {

// Builds a 1 x 1 pixmap whose single pixel holds the bytes in r, g, b, a order.
Pixmap one_pixel_tile(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Pixmap{{r, g, b, a}, 1, 1};
}

// The buffer starts as 36 zero bytes, so every pixel is transparent black until a test writes it.
struct Canvas3 {
    std::vector<std::uint8_t> px = std::vector<std::uint8_t>(3 * 3 * 4, 0);
    Target target() { return Target::whole(px.data(), 3, 3); }
    // Copies the four bytes of pixel (x, y) in row-major order, for example (2, 1) starts at byte
    // (1 * 3 + 2) * 4 = 20.
    std::vector<std::uint8_t> at(int x, int y) const {
        return {px.begin() + (y * 3 + x) * 4, px.begin() + (y * 3 + x) * 4 + 4};
    }
};

// When split is true and colors is given, colors must hold at least one entry per position,
// because each single node takes colors[i].
Scene markers_scene(std::vector<Point> positions, double radius, std::optional<Color> fill,
                    std::optional<std::vector<Color>> colors, std::optional<Stroke> stroke, bool split) {
    Scene s;
    s.width = 200;
    s.height = 120;
    // Captures radius, fill and stroke by reference, so every node built here shares the same
    // marker, fill and stroke and differs only in positions and colours.
    auto node = [&](std::vector<Point> pts, std::optional<std::vector<Color>> cols) {
        MarkersNode m;
        m.marker = circle_path(0, 0, radius, 0.01);
        m.positions = std::move(pts);
        m.fill = fill;
        m.colors = std::move(cols);
        m.stroke = stroke;
        return Node{m};
    };
    if (!split) {
        s.nodes.push_back(node(positions, colors));
        return s;
    }
    // One node per position: each is drawn per position, never stamped.
    for (std::size_t i = 0; i < positions.size(); ++i)
        s.nodes.push_back(node({positions[i]}, colors ? std::optional(std::vector<Color>{(*colors)[i]}) : std::nullopt));
    return s;
}

// std::get throws std::bad_variant_access if render_pixmap returns anything other than a
// RasterBuffer.
RasterBuffer draw(const Scene& s, double scale = 1.0) {
    return std::get<RasterBuffer>(render_pixmap(s, false, scale));
}

struct Diff {
    int max = 0;
    double mean = 0;
};

// Both buffers are expected to be the same size; the mean is taken over every channel byte, alpha
// included.
Diff compare(const RasterBuffer& a, const RasterBuffer& b) {
    Diff d;
    for (std::size_t i = 0; i < a.data.size(); ++i) {
        const int v = std::abs(int(a.data[i]) - int(b.data[i]));
        d.max = std::max(d.max, v);
        d.mean += v;
    }
    d.mean /= static_cast<double>(a.data.size());
    return d;
}

// Positions run 12 to a row from (10, 10) at step_px spacing, each nudged by a seeded fraction in
// [0, 1), so a given seed always gives the same points; with 96 points and step 15 the last row
// sits at y = 115, inside the 120-pixel scene.
std::vector<Point> grid_positions(std::size_t n, double step_px, bool on_eighths, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Point> pts;
    for (std::size_t i = 0; i < n; ++i) {
        double x = 10 + (i % 12) * step_px, y = 10 + (i / 12) * step_px;
        // floor(u * 8) / 8 yields only 0, 0.125, ..., 0.875, so on_eighths offsets land exactly on
        // the eighth-pixel grid.
        const double fx = on_eighths ? std::floor(u(rng) * 8) / 8 : u(rng);
        const double fy = on_eighths ? std::floor(u(rng) * 8) / 8 : u(rng);
        pts.push_back({x + fx, y + fy});
    }
    return pts;
}

}  // namespace

TEST(BlitTile, CompositingRules) {
    Canvas3 c;
    c.px.assign(c.px.size(), 0);
    // Sets red and alpha of every pixel to 255, so each blit below lands on its own opaque red
    // pixel.
    for (std::size_t i = 0; i < c.px.size(); i += 4) c.px[i + 3] = 255, c.px[i] = 255;  // opaque red
    const Target t = c.target();
    blit_tile(t, 0, 0, one_pixel_tile(0, 0, 255, 255), nullptr, std::nullopt);
    EXPECT_EQ(c.at(0, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));  // opaque copy
    blit_tile(t, 1, 0, one_pixel_tile(0, 0, 128, 128), nullptr, std::nullopt);
    // The tile colour counts as premultiplied: red keeps (255 * 127 + 127) / 255 = 127 from the
    // destination, blue adds 128, and alpha stays 255.
    EXPECT_EQ(c.at(1, 0), (std::vector<std::uint8_t>{(255 * 127 + 127) / 255, 0, 128, 255}));
    blit_tile(t, 2, 0, one_pixel_tile(9, 9, 9, 1), nullptr, Color{0, 255, 0, 100});  // 1 x 100 < 128
    EXPECT_EQ(c.at(2, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    blit_tile(t, 0, 1, one_pixel_tile(9, 9, 9, 255), nullptr, Color{0, 200, 0, 255});  // tint colour replaces
    EXPECT_EQ(c.at(0, 1), (std::vector<std::uint8_t>{0, 200, 0, 255}));
    // The mask is 3 x 3 and indexed y * 3 + x, so entry 4 is pixel (1, 1) and entry 5 is pixel (2,
    // 1).
    Mask m{std::vector<std::uint8_t>(9, 0), 3, 3};
    m.data[4] = 0;
    blit_tile(t, 1, 1, one_pixel_tile(0, 0, 255, 255), &m, std::nullopt);  // masked out
    EXPECT_EQ(c.at(1, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    m.data[5] = 102;
    blit_tile(t, 2, 1, one_pixel_tile(0, 0, 255, 255), &m, std::nullopt);  // 40 % coverage
    // sa = (102 * 255 + 127) / 255 = 102, so the expected pixel is red (255 * 153 + 127) / 255 =
    // 153, green 0, blue 102, alpha 255.
    const unsigned sa = (102 * 255 + 127) / 255;
    EXPECT_EQ(c.at(2, 1), (std::vector<std::uint8_t>{static_cast<std::uint8_t>((255 * (255 - sa) + 127) / 255), 0,
                                                     static_cast<std::uint8_t>(sa), 255}));
}

// A 4 x 4 opaque tile at (-2, 1) spans x -2..1 and y 1..4, so only x 0..1, y 1..2 fall inside the
// canvas.
TEST(BlitTile, PartsOutsideTheTargetAreSkipped) {
    Canvas3 c;
    Pixmap tile{std::vector<std::uint8_t>(4 * 4 * 4, 255), 4, 4};
    blit_tile(c.target(), -2, 1, tile, nullptr, std::nullopt);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(c.at(x, y)[3], (x < 2 && y >= 1) ? 255 : 0) << x << "," << y;
    Canvas3 d;
    // At x 3 the tile lies wholly right of the canvas and at (-4, -4) wholly above and left of it,
    // so no byte may change.
    blit_tile(d.target(), 3, 0, tile, nullptr, std::nullopt);
    blit_tile(d.target(), -4, -4, tile, nullptr, std::nullopt);
    for (std::uint8_t v : d.px) EXPECT_EQ(v, 0);
}

TEST(MarkerStamps, AgreeWithPerPositionDrawing) {
    // A one-pixel black outline in both drawings, so differences in stroke placement count too.
    const Stroke outline{1.0, std::nullopt, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Round};
    for (bool on_eighths : {true, false}) {
        const auto pts = grid_positions(96, 15.0, on_eighths, 3);
        const auto stamped = draw(markers_scene(pts, 4.0, Color{30, 120, 200, 255}, std::nullopt, outline, false));
        const auto single = draw(markers_scene(pts, 4.0, Color{30, 120, 200, 255}, std::nullopt, outline, true));
        const Diff d = compare(stamped, single);
        // On the 1/8 grid only integer-vs-library rounding remains; elsewhere the shift is at most 1/16 pixel.
        EXPECT_LE(d.max, on_eighths ? 4 : 64) << on_eighths;
        EXPECT_LT(d.mean, on_eighths ? 0.1 : 1.0) << on_eighths;
    }
}

// The same 64 positions are cut to 63 or 64: at 63 the node must match per-position drawing byte
// for byte, and at 64 it must differ but stay within 64 per byte.
TEST(MarkerStamps, SixtyThreeArePerPositionSixtyFourStamped) {
    const auto pts = grid_positions(64, 15.0, false, 8);
    const auto per_position = [&](std::size_t n) {
        return draw(markers_scene({pts.begin(), pts.begin() + n}, 4.0, Color{0, 0, 0, 255}, std::nullopt, std::nullopt, true));
    };
    const auto as_node = [&](std::size_t n) {
        return draw(markers_scene({pts.begin(), pts.begin() + n}, 4.0, Color{0, 0, 0, 255}, std::nullopt, std::nullopt, false));
    };
    EXPECT_EQ(as_node(63).data, per_position(63).data);
    EXPECT_NE(as_node(64).data, per_position(64).data);
    EXPECT_LE(compare(as_node(64), per_position(64)).max, 64);
}

TEST(MarkerStamps, OwnColoursFillWithoutNodeFillAndStrokeStaysOnTop) {
    const auto pts = grid_positions(72, 15.0, true, 4);
    std::vector<Color> colors;
    // Red is i * 3, so marker 10 has red 30 and green 200, which is what its centre pixel is
    // checked against.
    for (std::size_t i = 0; i < pts.size(); ++i) colors.push_back({static_cast<std::uint8_t>(i * 3), 200, 50, 255});
    const Stroke outline{2.0, std::nullopt, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Round};
    const auto stamped = draw(markers_scene(pts, 5.0, std::nullopt, colors, outline, false));
    const auto single = draw(markers_scene(pts, 5.0, std::nullopt, colors, outline, true));
    EXPECT_LE(compare(stamped, single).max, 6);
    // Centre of marker 10 carries its own colour.
    const auto& p = pts[10];
    // Truncating the coordinates picks the pixel holding the centre; with radius 5 and a 2-pixel
    // outline that pixel is filled, not stroked.
    const std::uint8_t* c = stamped.data.data() + (std::size_t(p.y) * stamped.width + std::size_t(p.x)) * 4;
    EXPECT_EQ(c[0], 30);
    EXPECT_EQ(c[1], 200);
}

// A radius-50 marker with alpha 60 over 100 overlapping positions: the node must give exactly the
// bytes of per-position drawing, so overlap order and rounding match too.
TEST(MarkerStamps, LargeTemplatesAreDrawnPerPosition) {
    std::vector<Point> pts;
    for (int i = 0; i < 100; ++i) pts.push_back({20.0 + i * 1.7, 60.0 + (i % 7) * 0.3});
    const auto node = draw(markers_scene(pts, 50.0, Color{0, 0, 255, 60}, std::nullopt, std::nullopt, false));
    const auto single = draw(markers_scene(pts, 50.0, Color{0, 0, 255, 60}, std::nullopt, std::nullopt, true));
    EXPECT_EQ(node.data, single.data);
}

TEST(MarkerStamps, PhaseRoundsUpIntoTheNextPixel) {
    // A marker at device x 10.95 uses phase 0 one pixel to the right of the one at 10.05.
    auto single_marker_column = [](double x) {
        // Sixty-four copies of one position reach the same count as the stamped case above, and
        // the scene is shrunk to 40 x 40 to keep the comparison small.
        std::vector<Point> pts(64, Point{x, 20.0});
        Scene s = markers_scene(pts, 2.0, Color{0, 0, 0, 255}, std::nullopt, std::nullopt, false);
        s.width = 40;
        s.height = 40;
        return draw(s);
    };
    const auto a = single_marker_column(10.05), b = single_marker_column(10.95);
    // Alpha of a at x is compared with alpha of b at x + 1, so x stops one short of the width;
    // with shifts of at most 1/16 pixel, 10.05 snaps to 10 and 10.95 to 11.
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x + 1 < 40; ++x)
            ASSERT_EQ(a.data[(y * 40 + x) * 4 + 3], b.data[(y * 40 + x + 1) * 4 + 3]) << x << "," << y;
}

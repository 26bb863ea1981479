#include "render_raster/render_pixmap.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/errors.h"
#include "core/geometry.h"
#include "render_raster/image_draw.h"
#include "render_raster/marker_stamp.h"
#include "render_raster/raster_path.h"
#include "render_raster/stroke_geometry.h"

using namespace quenlark::raster;
using namespace quenlark_core;

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

SharedBytes read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BezierPath rect_path(double x0, double y0, double x1, double y1) {
    BezierPath p;
    p.move_to({x0, y0});
    p.line_to({x1, y0});
    p.line_to({x1, y1});
    p.line_to({x0, y1});
    p.close();
    return p;
}

Node fill_node(BezierPath p, Color c) {
    PathNode n;
    n.path = std::move(p);
    n.fill = c;
    return Node{n};
}

Node stroke_node(BezierPath p, Color c, double width, std::optional<std::vector<float>> dash = std::nullopt,
                 LineJoin join = LineJoin::Round, LineCap cap = LineCap::Butt) {
    PathNode n;
    n.path = std::move(p);
    n.stroke = Stroke{width, std::move(dash), c, cap, join};
    return Node{n};
}

// Glyph ids of `text` in the face, through the font's own character map.
GlyphRun glyph_run(SharedBytes font, const std::string& text, float size) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font->data()), static_cast<unsigned>(font->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hf = hb_font_create(face);
    GlyphRun run;
    run.text = text;
    run.font = FontData{font, 0};
    run.size = size;
    float x = 0.0f;
    for (std::size_t i = 0; i < text.size(); ++i) {
        hb_codepoint_t gid = 0;
        hb_font_get_nominal_glyph(hf, static_cast<unsigned char>(text[i]), &gid);
        run.glyphs.push_back({x, 0.0f, size * 0.6f, static_cast<std::uint32_t>(i), static_cast<std::uint16_t>(gid)});
        x += size * 0.6f;
    }
    hb_font_destroy(hf);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return run;
}

Node text_node(double x, double y, GlyphRun run, Color c) {
    TextNode t;
    t.x = x;
    t.y = y;
    t.color = c;
    t.runs.push_back(std::move(run));
    return Node{t};
}

Node markers_node(std::vector<Point> positions, double radius, std::optional<Color> fill,
                  std::optional<std::vector<Color>> colors = std::nullopt, std::optional<Stroke> stroke = std::nullopt) {
    MarkersNode m;
    m.marker = circle_path(0, 0, radius, 0.01);
    m.positions = std::move(positions);
    m.fill = fill;
    m.colors = std::move(colors);
    m.stroke = std::move(stroke);
    return Node{m};
}

Node image_node(std::uint32_t w, std::uint32_t h, double x0, double y0, double x1, double y1, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes px(std::size_t{w} * h * 4);
    for (auto& b : px) b = static_cast<std::uint8_t>(rng());
    ImageNode n;
    n.x0 = x0;
    n.y0 = y0;
    n.x1 = x1;
    n.y1 = y1;
    n.image = ImageData{std::make_shared<const ByteBuffer>(px.begin(), px.end()), w, h, std::nullopt};
    return Node{n};
}

Group group(Affine m, std::optional<BezierPath> clip, float opacity, std::vector<Node> children) {
    Group g;
    g.transform = m;
    if (clip) g.clip = ClipPath{std::move(*clip), false};
    g.opacity = opacity;
    g.children = std::move(children);
    return g;
}

RasterBuffer render(const Scene& s, bool transparent, double scale, std::uint32_t bands = 0) {
    auto r = render_pixmap(s, transparent, scale, bands);
    if (auto* msg = std::get_if<std::string>(&r)) ADD_FAILURE() << *msg;
    return std::get<RasterBuffer>(std::move(r));
}

const std::uint8_t* px(const RasterBuffer& b, std::uint32_t x, std::uint32_t y) {
    return b.data.data() + (std::size_t{y} * b.width + x) * 4;
}

// A scene with every kind of node: long dashed and mitred lines, text, markers stamped and not, images,
// clipped groups (nested) and opacity layers.
Scene busy_scene() {
    Scene s;
    s.width = 640;
    s.height = 480;
    s.nodes.push_back(stroke_node(rect_path(40, 40, 600, 440), {0, 0, 0, 255}, 1.5, std::nullopt, LineJoin::Miter));
    BezierPath wave;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const Point p{40 + i * 0.028, 240 + 180 * std::sin(i * 0.01) + 10 * jitter(rng)};
        if (i == 0) wave.move_to(p);
        else wave.line_to(p);
    }
    s.nodes.push_back(stroke_node(wave, {31, 119, 180, 255}, 1.2, std::nullopt, LineJoin::Miter));
    s.nodes.push_back(stroke_node(rect_path(100, 100, 500, 400), {200, 0, 0, 200}, 3.0, std::vector<float>{6, 2, 1, 2}));
    std::vector<Point> pts;
    std::vector<Color> cols;
    for (int i = 0; i < 3000; ++i) {
        pts.push_back({50 + (i * 37) % 540 + 0.13 * i, 50 + (i * 91) % 380 + 0.07 * i});
        cols.push_back({static_cast<std::uint8_t>(i), 100, static_cast<std::uint8_t>(255 - i % 256), 180});
    }
    s.nodes.push_back(markers_node(pts, 3.0, Color{255, 127, 14, 255}, std::nullopt,
                                   Stroke{0.8, std::nullopt, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Round}));
    s.nodes.push_back(markers_node(std::vector<Point>(pts.begin(), pts.begin() + 500), 2.0, std::nullopt,
                                   std::vector<Color>(cols.begin(), cols.begin() + 500),
                                   Stroke{0.5, std::nullopt, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Round}));
    s.nodes.push_back(image_node(37, 23, 420, 60, 580, 160, 5));
    s.nodes.push_back(text_node(60, 460, glyph_run(read_file(kDejaVu), "Banded text 0123", 14.0f), {0, 0, 0, 255}));
    Group inner = group(kIdentity, rect_path(150, 150, 350, 300), 0.6f,
                        {fill_node(circle_path(250, 250, 120, 0.01), {0, 160, 0, 255}),
                         image_node(8, 8, 200, 200, 330, 330, 9)});
    s.nodes.push_back(Node{group({1, 0, 0, 1, 10, 5}, circle_path(250, 250, 110, 0.01), 1.0f, {Node{inner}})});
    return s;
}

}  // namespace

TEST(RasterFrame, BandingRule) {
    struct Case {
        std::uint32_t h, bands, rows;
    };
    for (const Case c : {Case{480, 15, 32}, Case{100, 4, 25}, Case{33, 2, 17}, Case{1000, 32, 32}}) {
        const Banding b = choose_banding(10000, c.h, 400'000);
        EXPECT_EQ(b.bands, c.bands) << c.h;
        EXPECT_EQ(b.rows_per_band, c.rows) << c.h;
    }
    EXPECT_EQ(choose_banding(640, 480, 399'999).bands, 1u);
    EXPECT_EQ(choose_banding(100'000, 32, 10'000'000).bands, 1u);
    EXPECT_EQ(choose_banding(499, 500, 10'000'000).bands, 1u);  // 249,500 pixels
}

TEST(RasterFrame, SceneWorkTerms) {
    const Affine t{2, 0, 0, 2, 0, 0};
    std::vector<Node> nodes;
    nodes.push_back(fill_node(rect_path(0, 0, 10, 30), {0, 0, 0, 255}));          // 5 elements x 60
    nodes.push_back(image_node(2, 2, 0, 0, 40, 8, 1));                            // 80 x 16 / 32
    nodes.push_back(markers_node({{0, 0}, {1, 1}, {2, 2}}, 0.1, Color{}));        // 3 x 1 x 1
    std::vector<Node> inner;
    inner.push_back(fill_node(rect_path(0, 0, 1, 1), {0, 0, 0, 255}));            // 5 x (2 x 3 = 6)
    nodes.push_back(Node{group({3, 0, 0, 3, 0, 0}, std::nullopt, 1.0f, std::move(inner))});
    EXPECT_EQ(scene_work(nodes, t), 5u * 60 + 40 + 3 + 5u * 6);
}

TEST(RasterFrame, SizeScaleAndLimit) {
    Scene s;
    s.width = 0.3;
    s.height = 10;
    for (double bad : std::initializer_list<double>{0.0, -2.0, NAN, INFINITY}) {
        const RasterBuffer b = render(s, false, bad);
        EXPECT_EQ(b.width, 1u);
        EXPECT_EQ(b.height, 10u);
    }
    s.width = 70000;
    s.height = 70000;
    const auto r = render_pixmap(s, false, 1.0);
    ASSERT_TRUE(std::holds_alternative<std::string>(r));
    EXPECT_EQ(std::get<std::string>(r),
              "raster would be 70000 x 70000 px (19.6 GB, limit 4 GB); reduce the figure size or the dpi");
    s.width = 6e8;  // within the byte limit, but a row the rasterizer cannot address
    s.height = 1;
    EXPECT_EQ(std::get<std::string>(render_pixmap(s, false, 1.0)), "cannot allocate a 600000000 x 1 px raster");
    // Sides the rasterizer's fixed-point coordinates cannot reach are refused rather than drawn misplaced.
    s.width = 3;
    s.height = 8'388'608;
    EXPECT_EQ(std::get<std::string>(render_pixmap(s, false, 1.0)), "cannot allocate a 3 x 8388608 px raster");
    s.width = 8'388'608;
    s.height = 3;
    EXPECT_EQ(std::get<std::string>(render_pixmap(s, false, 1.0)), "cannot allocate a 8388608 x 3 px raster");
    s.width = 50000;
    s.height = 20000.5;  // one row more than the exact 4e9 bytes
    EXPECT_EQ(std::get<std::string>(render_pixmap(s, false, 1.0)),
              "raster would be 50000 x 20001 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi");
}

TEST(RasterFrame, BandedAndUnbandedGiveIdenticalBytes) {
    const Scene s = busy_scene();
    ASSERT_GE(scene_work(s.nodes, {1.5, 0, 0, 1.5, 0, 0}), kBandMinWork);
    const RasterBuffer one = render(s, false, 1.5, 1);
    for (std::uint32_t bands : {0u, 7u, 45u}) {
        const RasterBuffer banded = render(s, false, 1.5, bands);
        ASSERT_EQ(banded.data.size(), one.data.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < one.data.size(); ++i) differing += one.data[i] != banded.data[i];
        EXPECT_EQ(differing, 0u) << bands;
    }
}

TEST(RasterFrame, EmptySceneIsTheBackground) {
    Scene s;
    s.width = 20;
    s.height = 10;
    const RasterBuffer opaque = render(s, false, 1.0);
    const RasterBuffer clear = render(s, true, 1.0);
    for (std::size_t i = 0; i < opaque.data.size(); ++i) {
        ASSERT_EQ(opaque.data[i], 255);
        ASSERT_EQ(clear.data[i], 0);
    }
}

TEST(RasterText, GlyphsDrawInTheirRunsFont) {
    Scene s;
    s.width = 120;
    s.height = 40;
    s.nodes.push_back(text_node(10, 30, glyph_run(read_file(kDejaVu), "H", 30.0f), {0, 0, 0, 255}));
    const RasterBuffer b = render(s, false, 1.0);
    // DejaVu Sans 'H': two stems from x = 201 to 402 and 1165 to 1366 font units (of 2048), cap height 1493.
    const double k = 30.0 / 2048.0;
    const auto sample = [&](double fx, double fy) {
        return px(b, static_cast<std::uint32_t>(10 + fx * k), static_cast<std::uint32_t>(30 - fy * k))[0];
    };
    EXPECT_EQ(sample(300, 300), 0);      // left stem
    EXPECT_EQ(sample(1265, 1200), 0);    // right stem
    EXPECT_EQ(sample(780, 1300), 255);   // between the stems above the bar
    EXPECT_EQ(sample(300, 1700), 255);   // above the cap height
}

TEST(RasterText, CffOutlinesDraw) {
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../fonts/FiraMath-Regular.otf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no CFF font in this tree";
    Scene s;
    s.width = 60;
    s.height = 60;
    s.nodes.push_back(text_node(10, 50, glyph_run(read_file(path), "O", 40.0f), {0, 0, 0, 255}));
    const RasterBuffer b = render(s, false, 1.0);
    std::size_t inked = 0;
    for (std::size_t i = 0; i < b.data.size(); i += 4) inked += b.data[i] < 128;
    EXPECT_GT(inked, 50u);
}

TEST(RasterText, BytesThatAreNotAFontAbortTheRender) {
    Scene s;
    s.width = 10;
    s.height = 10;
    GlyphRun run;
    run.font = FontData{std::make_shared<const Bytes>(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}), 0};
    run.size = 12;  // no glyphs: the font is still opened
    s.nodes.push_back(text_node(1, 8, run, {0, 0, 0, 255}));
    try {
        render_pixmap(s, false, 1.0);
        FAIL() << "rendered";
    } catch (const quenlark::InternalError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("invalid font data", 0), 0u);
    }
}

// A label of many runs, alternating between DejaVu Sans and Fira Math (CFF outlines), starting at (x, y) and
// laid out to the right, each run after the one before it; every glyph also rises or falls a little.
TextNode long_label(double x, double y, float size, int runs) {
    const auto dejavu = read_file(kDejaVu);
    const auto fira = read_file(std::filesystem::path(__FILE__).parent_path() / "../../fonts/FiraMath-Regular.otf");
    TextNode t;
    t.x = x;
    t.y = y;
    t.color = {20, 40, 160, 220};
    float pen = 0.0f;
    for (int r = 0; r < runs; ++r) {
        GlyphRun run = glyph_run(r % 2 ? fira : dejavu, r % 2 ? "Wig@ 0.5" : "Hq{Ag} ", size);
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            run.glyphs[i].x += pen;
            run.glyphs[i].y = size * 0.3f * static_cast<float>(std::sin(0.7 * static_cast<double>(r * 8 + i)));
        }
        pen += static_cast<float>(run.glyphs.size()) * size * 0.6f;
        t.runs.push_back(std::move(run));
    }
    return t;
}

// The label cut to its glyphs whose origin lies within `margin` device pixels of a w x h raster under t; the
// runs without such glyphs are kept, empty.
TextNode cut_to_raster(TextNode label, const Affine& t, double w, double h, double margin) {
    for (GlyphRun& run : label.runs)
        std::erase_if(run.glyphs, [&](const PositionedGlyph& g) {
            const double x = static_cast<double>(static_cast<float>(label.x) + g.x);
            const double y = static_cast<double>(static_cast<float>(label.y) + g.y);
            const double dx = t[0] * x + t[2] * y + t[4], dy = t[1] * x + t[3] * y + t[5];
            return dx < -margin || dx > w + margin || dy < -margin || dy > h + margin;
        });
    return label;
}

std::size_t glyph_count(const TextNode& t) {
    std::size_t n = 0;
    for (const GlyphRun& run : t.runs) n += run.glyphs.size();
    return n;
}

TEST(RasterText, GlyphsBeyondTheRasterChangeNoPixel) {
    // Labels far longer than the raster that leave it on every side, straight, rotated, sheared and mirrored,
    // clipped and in an opacity layer: the raster is the one of the same labels cut to the glyphs near it,
    // drawn whole or in bands.
    struct Case {
        const char* name;
        double x, y;
        float size;
        Affine group;  // the label's group, under the page
        bool clipped;
    };
    const double W = 220, H = 150;
    const Case cases[] = {
        {"straight across the top edge", -3000, 12, 24, kIdentity, false},
        {"straight across the bottom edge", -2000, 158, 30, kIdentity, false},
        {"rotated 30 degrees", -4000, 0, 20, {0.866, -0.5, 0.5, 0.866, 110, 75}, false},
        {"vertical and doubled", -3000, 5, 14, {0, 2, -2, 0, 120, 0}, false},
        {"sheared and mirrored", -2500, 0, 18, {-1.2, 0.1, 0.7, 0.9, 100, 80}, false},
        {"clipped, in a layer", -3500, 90, 26, {0.98, 0.2, -0.2, 0.98, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextNode label = long_label(c.x, c.y, c.size, 600);
        const double stretch = std::abs(c.group[0]) + std::abs(c.group[1]) + std::abs(c.group[2]) + std::abs(c.group[3]);
        const TextNode cut = cut_to_raster(label, c.group, W, H, 3.0 * c.size * stretch);
        ASSERT_LT(glyph_count(cut) * 10, glyph_count(label));
        ASSERT_GT(glyph_count(cut), 0u);
        auto scene_of = [&](const TextNode& text) {
            Scene s;
            s.width = W;
            s.height = H;
            std::optional<BezierPath> clip;
            if (c.clipped) clip = circle_path(110, 75, 60, 0.01);
            s.nodes.push_back(Node{group(c.group, std::move(clip), c.clipped ? 0.7f : 1.0f, {Node{text}})});
            return s;
        };
        const Scene whole = scene_of(label), near = scene_of(cut);
        const RasterBuffer expected = render(near, false, 1.0, 1);
        // Glyphs cut by the raster's edges are drawn: the border holds ink.
        std::size_t border_ink = 0;
        for (std::uint32_t x = 0; x < expected.width; ++x)
            border_ink += (px(expected, x, 0)[0] < 200) + (px(expected, x, expected.height - 1)[0] < 200);
        for (std::uint32_t y = 0; y < expected.height; ++y)
            border_ink += (px(expected, 0, y)[0] < 200) + (px(expected, expected.width - 1, y)[0] < 200);
        if (!c.clipped) {
            EXPECT_GT(border_ink, 0u);
        }
        for (std::uint32_t bands : {1u, 0u, 9u, 150u}) EXPECT_TRUE(render(whole, false, 1.0, bands).data == expected.data) << bands << " bands";
        EXPECT_TRUE(render(near, false, 1.0, 9).data == expected.data);
    }
}

TEST(RasterText, RunFontsOffTheRasterAreStillChecked) {
    // A run whose bytes are not a font aborts the render even when all its glyphs lie beyond the raster.
    Scene s;
    s.width = 10;
    s.height = 10;
    GlyphRun run = glyph_run(read_file(kDejaVu), "abc", 12.0f);
    run.font = FontData{std::make_shared<const Bytes>(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}), 0};
    s.nodes.push_back(text_node(5000, 8, run, {0, 0, 0, 255}));
    for (std::uint32_t bands : {1u, 5u}) {
        try {
            render_pixmap(s, false, 1.0, bands);
            ADD_FAILURE() << "rendered in " << bands << " bands";
        } catch (const quenlark::InternalError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("invalid font data", 0), 0u);
        }
    }
}

TEST(RasterStroke, DashValidationAndGuards) {
    Stroke st{2.0, std::vector<float>{4, -1}, {}, LineCap::Butt, LineJoin::Round};
    EXPECT_TRUE(to_raster_stroke(st).dash.empty());
    for (auto bad : {std::vector<float>{3}, std::vector<float>{0, 0}, std::vector<float>{1, 2, 3},
                     std::vector<float>{1, NAN}, std::vector<float>{3e38f, 3e38f}}) {
        st.dash = bad;
        EXPECT_TRUE(to_raster_stroke(st).dash.empty());
    }
    // A tiny period passes validation; it is not dashed (that would never end) but drawn solid at the
    // share of the line it covers.
    st.dash = std::vector<float>{1e-30f, 3e-30f};
    const RasterStroke tiny = to_raster_stroke(st);
    EXPECT_EQ(tiny.dash.size(), 2u);
    EXPECT_TRUE(stroke_frame({1, 0, 0, 1, 0, 0}, tiny).dash.empty());
    EXPECT_DOUBLE_EQ(stroke_frame({1, 0, 0, 1, 0, 0}, tiny).coverage, 0.25);

    Scene dashed;
    dashed.width = 100;
    dashed.height = 20;
    BezierPath line;
    line.move_to({5, 10});
    line.line_to({95, 10});
    dashed.nodes.push_back(stroke_node(line, {0, 0, 0, 255}, 4, std::vector<float>{1e-30f, 3e-30f}));
    const RasterBuffer r = render(dashed, false, 1.0);
    // Inside the line a quarter of black over white: 255 - 64.
    for (int x : {10, 50, 90})
        for (int y : {8, 9, 10, 11}) EXPECT_NEAR(r.data[(y * 100 + x) * 4], 191, 1) << x << ", " << y;
}

TEST(RasterStroke, LongDashArraysAreNotCut) {
    // 20 pairs: the on-lengths grow, so every entry of the pattern shows on the line.
    std::vector<float> dash;
    for (int i = 1; i <= 20; ++i) {
        dash.push_back(static_cast<float>(i));
        dash.push_back(3.0f);
    }
    Scene s;
    s.width = 300;
    s.height = 10;
    BezierPath line;
    line.move_to({0, 5});
    line.line_to({300, 5});
    s.nodes.push_back(stroke_node(line, {0, 0, 0, 255}, 4, dash));
    const RasterBuffer b = render(s, false, 1.0);
    double at = 0;
    for (std::size_t i = 0; i < dash.size() && at < 290; i += 2) {
        const double on_mid = at + dash[i] / 2, off_mid = at + dash[i] + 1.5;
        EXPECT_EQ(px(b, static_cast<std::uint32_t>(on_mid), 5)[0], 0) << "dash " << i / 2;
        EXPECT_EQ(px(b, static_cast<std::uint32_t>(off_mid), 5)[0], 255) << "gap " << i / 2;
        at += dash[i] + dash[i + 1];
    }
}

TEST(RasterStroke, MiterJoinIsTheRealMiter) {
    // A right angle mitres out to the outer corner; a clipped miter would cut it at half the miter length.
    Scene s;
    s.width = 60;
    s.height = 60;
    BezierPath corner;
    corner.move_to({10, 40});
    corner.line_to({40, 40});
    corner.line_to({40, 10});
    s.nodes.push_back(stroke_node(corner, {0, 0, 0, 255}, 10, std::nullopt, LineJoin::Miter));
    const RasterBuffer b = render(s, false, 1.0);
    EXPECT_EQ(px(b, 44, 44)[0], 0);  // inside the square outer corner (45, 45)
    s.nodes[0] = stroke_node(corner, {0, 0, 0, 255}, 10, std::nullopt, LineJoin::Bevel);
    EXPECT_EQ(render(s, false, 1.0).data[(44 * 60 + 44) * 4], 255);
}

TEST(RasterGuards, NonFiniteGeometryDrawsNothing) {
    Scene empty;
    empty.width = empty.height = 30;
    const RasterBuffer background = render(empty, false, 1.0);
    for (double bad : std::initializer_list<double>{NAN, INFINITY, 1e300}) {
        Scene s = empty;
        BezierPath p;  // rect_path(2, 2, 20, 20) with the x of its third corner made bad
        p.move_to({2, 2});
        p.line_to({20, 2});
        p.line_to({bad, 20});
        p.line_to({2, 20});
        p.close();
        s.nodes.push_back(fill_node(p, {0, 0, 0, 255}));
        s.nodes.push_back(stroke_node(p, {0, 0, 0, 255}, 2));
        s.nodes.push_back(Node{group({bad, 0, 0, 1, 0, 0}, std::nullopt, 1.0f,
                                     {fill_node(rect_path(2, 2, 20, 20), {0, 0, 0, 255})})});
        EXPECT_EQ(render(s, false, 1.0).data, background.data) << bad;
    }
}

TEST(RasterGuards, ShortImageBufferIsNeverRead) {
    Scene s;
    s.width = s.height = 20;
    ImageNode n;
    n.x1 = n.y1 = 20;
    n.image = ImageData{std::make_shared<const ByteBuffer>(10 * 10 * 4 - 1, 0), 10, 10, std::nullopt};
    s.nodes.push_back(Node{n});
    n.x1 = n.y1 = 10;  // drawn at its own size, without resampling
    s.nodes.push_back(Node{n});
    const RasterBuffer b = render(s, false, 1.0);
    for (std::uint8_t v : b.data) ASSERT_EQ(v, 255);
}

TEST(RasterGroups, NestedClipsIntersect) {
    Scene s;
    s.width = s.height = 100;
    Group inner = group(kIdentity, rect_path(40, 10, 90, 60), 1.0f, {fill_node(rect_path(0, 0, 100, 100), {0, 0, 0, 255})});
    s.nodes.push_back(Node{group(kIdentity, circle_path(50, 50, 30, 0.01), 1.0f, {Node{inner}})});
    const RasterBuffer b = render(s, false, 1.0);
    EXPECT_EQ(px(b, 55, 40)[0], 0);     // in both
    EXPECT_EQ(px(b, 85, 15)[0], 255);   // rectangle only
    EXPECT_EQ(px(b, 30, 50)[0], 255);   // circle only
    // The edge where the circle crosses the rectangle is anti-aliased through both masks.
    int partial = 0;
    for (std::uint32_t y = 30; y < 60; ++y) partial += px(b, 40, y)[0] > 0 && px(b, 40, y)[0] < 255;
    EXPECT_EQ(partial, 0);  // x = 40 is a pixel boundary of the rectangle: fully in or out
    int circle_edge = 0;
    for (std::uint32_t x = 40; x < 90; ++x) circle_edge += px(b, x, 30)[0] > 0 && px(b, x, 30)[0] < 255;
    EXPECT_GE(circle_edge, 1);
}

TEST(RasterGroups, OpacityLayer) {
    auto scene_with = [](float opacity) {
        Scene s;
        s.width = s.height = 40;
        s.nodes.push_back(Node{group(kIdentity, std::nullopt, opacity,
                                     {fill_node(rect_path(0, 0, 30, 30), {255, 0, 0, 255}),
                                      fill_node(rect_path(10, 10, 40, 40), {255, 0, 0, 255})})});
        return s;
    };
    const RasterBuffer half = render(scene_with(0.5f), false, 1.0);
    // The overlap shows the layer's colour once: the same as the parts covered by one rectangle.
    EXPECT_EQ(std::vector<std::uint8_t>(px(half, 20, 20), px(half, 20, 20) + 4),
              std::vector<std::uint8_t>(px(half, 5, 5), px(half, 5, 5) + 4));
    EXPECT_NEAR(px(half, 5, 5)[1], 127.5, 1.0);
    EXPECT_EQ(px(half, 5, 5)[0], 255);
    for (float direct : {NAN, 2.0f}) EXPECT_EQ(px(render(scene_with(direct), false, 1.0), 20, 20)[1], 0);
    EXPECT_EQ(px(render(scene_with(-1.0f), false, 1.0), 20, 20)[1], 255);
}

TEST(RasterStroke, PenFollowsAStretchingTransform) {
    // Under x scaled by 3, a vertical line of width 2 covers 6 pixels across and a horizontal one 2 down.
    Scene s;
    s.width = s.height = 100;
    BezierPath vertical, horizontal;
    vertical.move_to({10, 10});
    vertical.line_to({10, 90});
    horizontal.move_to({15, 50});
    horizontal.line_to({30, 50});
    s.nodes.push_back(Node{group({3, 0, 0, 1, 0, 0}, std::nullopt, 1.0f,
                                 {stroke_node(vertical, {0, 0, 0, 255}, 2), stroke_node(horizontal, {0, 0, 0, 255}, 2)})});
    const RasterBuffer b = render(s, false, 1.0);
    auto inked_run = [&](std::uint32_t x0, std::uint32_t y0, int dx, int dy) {
        int n = 0;
        for (std::uint32_t x = x0, y = y0; x < 100 && y < 100; x += dx, y += dy) n += px(b, x, y)[0] < 128;
        return n;
    };
    EXPECT_EQ(inked_run(20, 30, 1, 0), 6);  // across the vertical line, x from 27 to 33
    EXPECT_EQ(inked_run(60, 40, 0, 1), 2);  // down the horizontal line, y from 49 to 51
}

TEST(RasterImages, TargetSizeRule) {
    struct Case {
        std::uint32_t nw, nh;
        double device;  // device extent of the square destination
        std::uint32_t tw, th;
    };
    for (const Case c : {Case{10, 10, 50, 50, 50}, Case{10, 10, 100, 10, 10}, Case{10, 10, 80, 80, 80},
                         Case{5000, 5000, 4000, 4000, 4000}, Case{5000, 5000, 4500, 4000, 4000},
                         Case{10, 10, 0.2, 1, 1}, Case{0, 10, 50, 0, 10}, Case{10, 10, NAN, 10, 10}}) {
        ImageNode n;
        n.x1 = n.y1 = c.device / 2;
        n.image.width = c.nw;
        n.image.height = c.nh;
        const auto [tw, th] = image_target_size(n, {2, 0, 0, 2, 7, 9});
        EXPECT_EQ(tw, c.tw) << c.nw << " into " << c.device;
        EXPECT_EQ(th, c.th) << c.nw << " into " << c.device;
    }
}

namespace {

// The nodes drawn whole and in each count of bands, as they are and inside a group (matrix m, clip, opacity),
// on a 300 x 200 page at `scale`: every band count must give the bytes of the whole raster.
void expect_bands_draw_the_whole(const std::vector<Node>& nodes, const Affine& m, std::optional<BezierPath> clip,
                                 float opacity, double scale, std::initializer_list<std::uint32_t> bands,
                                 const std::string& label) {
    Scene plain;
    plain.width = 300;
    plain.height = 200;
    plain.nodes = nodes;
    Scene grouped;
    grouped.width = plain.width;
    grouped.height = plain.height;
    grouped.nodes.push_back(Node{group(m, std::move(clip), opacity, nodes)});
    for (const Scene* scene : {&plain, &grouped}) {
        const RasterBuffer one = render(*scene, false, scale, 1);
        const auto drawn = std::count_if(one.data.begin(), one.data.end(), [](std::uint8_t v) { return v != 255; });
        EXPECT_GT(drawn, static_cast<std::ptrdiff_t>(one.data.size() / 20)) << label;
        for (std::uint32_t n : bands)
            EXPECT_TRUE(render(*scene, false, scale, n).data == one.data)
                << label << (scene == &plain ? ", plain, " : ", grouped, ") << n << " bands";
    }
}

}  // namespace

TEST(RasterFrame, BandsNeverChangeStrokes) {
    // Random scribbles with sharp turns, long jumps, wide mitred strokes and dashes, under several transforms.
    std::mt19937 rng(12);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 6; ++round) {
        std::vector<Node> nodes;
        for (int k = 0; k < 8; ++k) {
            BezierPath p;
            Point at{u(rng) * 300, u(rng) * 200};
            p.move_to(at);
            for (int i = 0; i < 300; ++i) {
                const double jump = u(rng) < 0.1 ? 120.0 : 6.0;
                at = {std::clamp(at.x + (u(rng) - 0.5) * jump, -20.0, 320.0), std::clamp(at.y + (u(rng) - 0.5) * jump, -20.0, 220.0)};
                p.line_to(at);
            }
            if (k % 3 == 0) p.close();
            const auto join = static_cast<LineJoin>(k % 3);
            const auto cap = static_cast<LineCap>((k + round) % 3);
            std::optional<std::vector<float>> dash;
            if (k % 4 == 1) dash = std::vector<float>{5, 2, 0.5f, 2};
            nodes.push_back(stroke_node(p, {static_cast<std::uint8_t>(30 * k), 60, 200, 220}, 0.5 + u(rng) * 12, dash,
                                        join, cap));
        }
        const Affine m = round % 2 ? Affine{0.9, 0.3, -0.3, 0.9, 20, -10} : Affine{1.4, 0, 0.2, 0.8, -10, 5};
        expect_bands_draw_the_whole(nodes, m, std::nullopt, 1.0f, 1.7, {29}, "round " + std::to_string(round));
    }
}

TEST(RasterFrame, BandsNeverChangeGeometryReachingFarBeyondTheRaster) {
    // Paths whose vertices and curve controls lie up to millions of pixels away, some turning there, dashed
    // or not, with pens up to hundreds of pixels wide, filled too: what is left of them after the parts
    // beyond the raster are dropped, and their long edges, must give every band the rows of the whole raster.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 4; ++round) {
        std::vector<Node> nodes;
        for (int k = 0; k < 6; ++k) {
            const double far = std::pow(10.0, 1 + u(rng) * 6);
            auto anywhere = [&] { return Point{(u(rng) - 0.5) * far, (u(rng) - 0.5) * far}; };
            auto inside = [&] { return Point{u(rng) * 300, u(rng) * 200}; };
            BezierPath p;
            Point at = anywhere();
            p.move_to(at);
            for (int i = 0; i < 25; ++i) {
                const double r = u(rng);
                at = r < 0.3 ? anywhere() : r < 0.6 ? inside() : Point{at.x + (u(rng) - 0.5) * 50, at.y + (u(rng) - 0.5) * 50};
                if (i % 5 == 4) p.curve_to(anywhere(), inside(), at);
                else p.line_to(at);
            }
            if (k % 3 == 0) p.close();
            std::optional<std::vector<float>> dash;
            if (k % 2 == 1) dash = std::vector<float>{static_cast<float>(1 + u(rng) * 8), static_cast<float>(0.5 + u(rng) * 4)};
            const double width = k == 4 ? 100 + u(rng) * 300 : 0.5 + u(rng) * 10;
            if (k % 3 == 2) nodes.push_back(fill_node(p, {10, 200, 10, 120}));
            nodes.push_back(stroke_node(p, {static_cast<std::uint8_t>(40 * k), 60, 200, 200}, width, dash,
                                        static_cast<LineJoin>(k % 3), static_cast<LineCap>((k + round) % 3)));
        }
        const Affine m = round % 2 ? Affine{0.9, 0.3, -0.3, 0.9, 20, -10} : Affine{1.4, 0, 0.2, 0.8, -10, 5};
        expect_bands_draw_the_whole(nodes, m, circle_path(150, 100, 1e6 * u(rng), 0.01), round % 2 ? 0.7f : 1.0f, 1.3,
                                    {7, 29}, "round " + std::to_string(round));
    }
}

TEST(RasterFrame, DenseTallLinesDrawTheSameInAnyRowSplit) {
    // A noisy line of many nearly vertical segments, each crossing dozens of rows: every row split of the
    // raster (whole, a few bands, one row per band) must give the bytes of the whole raster. The short raster
    // is small enough to go through the rasterizer in one pass, so it also checks the splits against it.
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (const double height : {30.0, 240.0}) {
        BezierPath p;
        const int n = 4000;
        for (int i = 0; i < n; ++i) {
            const Point at{10.0 + 380.0 * i / n, height * (0.5 + 0.3 * std::sin(i * 0.004) + 0.12 * noise(rng))};
            if (i == 0) p.move_to(at);
            else p.line_to(at);
        }
        Scene s;
        s.width = 400;
        s.height = height;
        s.nodes.push_back(stroke_node(p, {31, 119, 180, 255}, 1.0));
        s.nodes.push_back(Node{group({1, 0, 0, 1, 0, 0}, rect_path(40, 0, 300, height * 0.8), 1.0f,
                                     {stroke_node(p, {200, 40, 40, 160}, 2.5, std::nullopt, LineJoin::Miter)})});
        s.nodes.push_back(Node{group({1.1, 0, 0.3, 0.9, -20, 3}, std::nullopt, 1.0f,
                                     {stroke_node(p, {20, 160, 60, 200}, 1.5, std::vector<float>{6, 2})})});
        const double scale = 1.5;
        const RasterBuffer one = render(s, false, scale, 1);
        std::size_t drawn = 0;
        for (std::size_t i = 0; i < one.data.size(); ++i) drawn += one.data[i] != 255;
        EXPECT_GT(drawn, one.data.size() / 20) << height;
        for (std::uint32_t bands : {0u, 3u, 17u, one.height}) {
            const RasterBuffer banded = render(s, false, scale, bands);
            EXPECT_TRUE(one.data == banded.data) << "height " << height << ", " << bands << " bands";
        }
    }
}

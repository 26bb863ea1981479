// Every allocation of a raster export made to fail in turn: the export must end in an exception (bad_alloc
// or the module's MemoryError), never in a crash, and must succeed again once allocations are given. The
// rasterizer's containers free an array before allocating its replacement; had a failure there ever passed
// through one that already held memory, the array would be freed twice and glibc would abort the test.
//
// This file replaces the global operator new for its own executable; the pool runs one thread, so every
// allocation of a render happens on the thread that counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <random>

#include "common/errors.h"
#include "core/geometry.h"
#include "render_raster/png_encode.h"
#include "render_raster/render_pixmap.h"

namespace {

// Allocations left before one fails; negative: none fails.
thread_local long long allocations_left = -1;

}  // namespace

// Neither operator is inlined: the compiler would otherwise pair malloc and free with new and delete.
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (allocations_left >= 0 && allocations_left-- == 0) throw std::bad_alloc();
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace quenlark_core;
using namespace quenlark::raster;

const int kOneThread = [] { return setenv("QUENLARK_NUM_THREADS", "1", 1); }();

Node stroke_node(BezierPath p, Color c, double width, std::optional<std::vector<float>> dash, LineJoin join,
                 LineCap cap) {
    PathNode n;
    n.path = std::move(p);
    n.stroke = Stroke{width, std::move(dash), c, cap, join};
    return Node{n};
}

// Every kind of node the rasterizer draws: dense and dashed strokes reaching beyond the raster, a huge
// marker, stamped markers, a filled circle, an image, text, a clipped group inside an opacity group.
Scene every_kind(bool banded) {
    Scene s;
    s.width = banded ? 400 : 120;
    s.height = banded ? 640 : 90;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-20.0, s.width + 20.0), v(-20.0, s.height + 20.0);
    BezierPath scribble;
    scribble.move_to({u(rng), v(rng)});
    for (int i = 0; i < (banded ? 700 : 200); ++i) scribble.line_to({u(rng), v(rng)});
    s.nodes.push_back(stroke_node(scribble, {20, 40, 200, 230}, 2.0, std::nullopt, LineJoin::Miter, LineCap::Square));
    BezierPath line;
    line.move_to({-6e7, 30});
    line.line_to({s.width, 35});
    s.nodes.push_back(stroke_node(line, {0, 0, 0, 255}, 2.0, std::vector<float>{6, 3}, LineJoin::Round, LineCap::Butt));
    MarkersNode huge;
    huge.marker = circle_path(0, 0, 5e8, 0.2);
    huge.positions = {{s.width / 2, s.height / 2}};
    huge.fill = Color{0, 0, 0, 255};
    huge.stroke = Stroke{1e9, std::nullopt, {255, 0, 0, 128}, LineCap::Round, LineJoin::Round};
    s.nodes.push_back(Node{huge});
    MarkersNode dots;
    dots.marker = circle_path(0, 0, 3, 0.01);
    for (int i = 0; i < 100; ++i) dots.positions.push_back({u(rng), v(rng)});
    dots.fill = Color{255, 127, 14, 200};
    dots.stroke = Stroke{0.8, std::nullopt, {0, 0, 0, 255}, LineCap::Butt, LineJoin::Round};
    s.nodes.push_back(Node{dots});
    ImageNode image;
    image.x0 = 10;
    image.y0 = 10;
    image.x1 = 50;
    image.y1 = 40;
    image.image = ImageData{std::make_shared<const ByteBuffer>(8 * 6 * 4, 200), 8, 6, std::nullopt};
    s.nodes.push_back(Node{image});
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const auto font = std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    GlyphRun run;
    run.font = FontData{font, 0};
    run.size = 14;
    for (std::uint16_t g = 36; g < 44; ++g) run.glyphs.push_back({(g - 36) * 9.0f, 0.0f, 9.0f, 0, g});
    TextNode text;
    text.x = 8;
    text.y = s.height - 10;
    text.color = {0, 0, 0, 255};
    text.runs.push_back(std::move(run));
    s.nodes.push_back(Node{text});
    PathNode disc;
    disc.path = circle_path(60, 45, 30, 0.01);
    disc.fill = Color{0, 160, 0, 255};
    Group clipped;
    clipped.clip = ClipPath{circle_path(60, 45, 25, 0.01), false};
    clipped.children.push_back(Node{disc});
    Group layer;
    layer.opacity = 0.5f;
    layer.children.push_back(Node{clipped});
    s.nodes.push_back(Node{layer});
    return s;
}

// Renders with the n-th allocation failing: an exception or a raster (a step that can do without the
// allocation, such as marker tiles, may carry on), never a crash.
void render_failing_at(const Scene& scene, long long n) {
    allocations_left = n;
    try {
        (void)render_pixmap(scene, false, 1.0);
    } catch (const std::bad_alloc&) {
    } catch (const quenlark::MemoryError&) {
    }
    allocations_left = -1;
}

// The allocations a call makes.
template <class F>
long long allocations_of(F&& f) {
    allocations_left = 1LL << 40;
    f();
    const long long made = (1LL << 40) - allocations_left;
    allocations_left = -1;
    return made;
}

class RasterAllocationFailure : public testing::TestWithParam<bool> {};

TEST_P(RasterAllocationFailure, EveryFailingAllocationEndsInAnException) {
    ASSERT_EQ(kOneThread, 0);
    const Scene scene = every_kind(GetParam());
    RenderResult whole;
    const long long made = allocations_of([&] { whole = render_pixmap(scene, false, 1.0); });
    ASSERT_TRUE(std::holds_alternative<RasterBuffer>(whole));
    ASSERT_GT(made, 1000);
    // The first thousand allocations each in turn (every step of the render, the first band's passes
    // among them), then about three hundred spread over the rest.
    for (long long n = 0; n < made; n += n < 1000 ? 1 : std::max(1LL, made / 300)) render_failing_at(scene, n);
    // And the renderer still works, with the same pixels.
    const RenderResult again = render_pixmap(scene, false, 1.0);
    ASSERT_TRUE(std::holds_alternative<RasterBuffer>(again));
    EXPECT_EQ(std::get<RasterBuffer>(again).data, std::get<RasterBuffer>(whole).data);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RasterAllocationFailure, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Banded" : "Whole"; });

TEST(PngAllocationFailure, EveryFailingAllocationEndsInAnException) {
    std::vector<std::uint8_t> rgba(300 * 700 * 4);
    std::mt19937 rng(1);
    for (auto& b : rgba) b = static_cast<std::uint8_t>(rng() % 7);
    std::vector<std::uint8_t> whole;
    const long long made = allocations_of([&] { whole = frame_zlib(rgba, 300 * 4, 700); });
    ASSERT_GT(made, 10);
    // Each failure ends in an exception, or (where the pool does without the allocation) in the same stream:
    // never in a stream that is cut short or wrong.
    for (long long n = 0; n < made; ++n) {
        std::optional<std::vector<std::uint8_t>> z;
        allocations_left = n;
        try {
            z = frame_zlib(rgba, 300 * 4, 700);
        } catch (const std::bad_alloc&) {
        } catch (const quenlark::MemoryError&) {
        }
        allocations_left = -1;
        if (z) {
            EXPECT_EQ(*z, whole) << n;
        }
    }
    EXPECT_EQ(frame_zlib(rgba, 300 * 4, 700), whole);
}

}  // namespace

/*
 * Turns a scene into premultiplied RGBA pixels at a scale. render_pixmap sizes the raster, refuses
 * rasters over 4 GB or over kMaxRasterSide, and allocates them; it estimates the drawing work to
 * choose a banding. When banded, build_render_cache first walks the tree serially to make one
 * cache slot and one job per piece of geometry, runs the jobs on the worker pool, and drops slots
 * that came out empty. The bands are then drawn in parallel pieces: each clears its own rows to
 * the background and draws every root node under the scale transform, reading the cache but never
 * changing it.
 */
#include "render_raster/render_pixmap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "common/numeric.h"
#include "common/worker_pool.h"
#include "render_raster/image_draw.h"
#include "render_raster/marker_stamp.h"
#include "render_raster/raster_path.h"
#include "render_raster/render_node.h"
#include "render_raster/visible_glyphs.h"

namespace quenlark::raster {
namespace {

using namespace quenlark_core;

// u64(x): truncation toward zero, saturating, NaN and negatives giving 0.
std::uint64_t u64(double x) { return saturating_cast<std::uint64_t>(x); }

struct ControlBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Starting from NaN works because fmin and fmax return the other operand when one is NaN, so the
// first point sets the box; a path with no points gives the all-zero box.
ControlBox control_box(const BezierPath& p) {
    double x0 = NAN, y0 = NAN, x1 = NAN, y1 = NAN;
    bool any = false;
    auto take = [&](const Point& q) {
        any = true;
        x0 = std::fmin(x0, q.x);
        x1 = std::fmax(x1, q.x);
        y0 = std::fmin(y0, q.y);
        y1 = std::fmax(y1, q.y);
    };
    for (const auto& el : p.elements) {
        // Close contributes no points, a quad its control and end point, a cubic three points, and
        // move and line one each.
        const int n = el.verb == PathVerb::ClosePath ? 0 : el.verb == PathVerb::QuadTo ? 2 : el.verb == PathVerb::CurveTo ? 3 : 1;
        for (int i = 0; i < n; ++i) take(el.pts[static_cast<std::size_t>(i)]);
    }
    if (!any) return {};
    return {x0, y0, x1, y1};
}

// Width and height of the device box of an axis-aligned box under t.
std::pair<double, double> device_extent(const ControlBox& b, const Affine& t) {
    double x0 = NAN, y0 = NAN, x1 = NAN, y1 = NAN;
    for (double x : {b.x0, b.x1})
        for (double y : {b.y0, b.y1}) {
            const double dx = t[0] * x + t[2] * y + t[4], dy = t[1] * x + t[3] * y + t[5];
            x0 = std::fmin(x0, dx);
            x1 = std::fmax(x1, dx);
            y0 = std::fmin(y0, dy);
            y1 = std::fmax(y1, dy);
        }
    return {x1 - x0, y1 - y0};
}

// Keeps each cost factor at least one pixel, so a flat or degenerate shape still counts: 0.3 and
// NaN both give 1.
double at_least_one(double v) { return std::isnan(v) ? 1.0 : std::max(1.0, v); }

std::uint8_t channel_byte(double c) { return saturating_cast<std::uint8_t>(c * 255.0 + 0.5); }

void draw_band(std::uint8_t* rows, std::uint32_t width, std::uint32_t band_rows, std::int64_t first_row,
               std::uint32_t height, const Scene& scene, double s, const std::array<std::uint8_t, 4>& background,
               const RenderCache* cache) {
    // Bands cover disjoint rows, so pieces run in parallel clear and draw separate memory.
    for (std::size_t i = 0; i < std::size_t{width} * band_rows; ++i) std::copy(background.begin(), background.end(), rows + i * 4);
    // Every band draws every root node under the whole raster's transform; its target keeps its own rows.
    const Target target{rows, width, band_rows, first_row, static_cast<std::int64_t>(height)};
    Canvas canvas(target);
    const Affine t0{s, 0.0, 0.0, s, 0.0, 0.0};
    for (const Node& node : scene.nodes) render_node(canvas, node, t0, nullptr, cache);
}

std::string fmt_one_decimal(double v) {
    // Fixed notation of any finite double fits in this buffer; 4.8e9 bytes divided by 1e9 prints
    // as "4.8".
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

}  // namespace

// Bands are about 32 rows: a 1000 x 1000 raster gives b = 32 and 32 rows per band when the work
// reaches kBandMinWork. A small raster, light work, or a height of 32 rows or fewer keeps a single
// band of the full height.
Banding choose_banding(std::uint32_t width, std::uint32_t height, std::uint64_t work) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint32_t b = (height + kBandRows - 1) / kBandRows;
    if (pixels >= kBandMinPixels && work >= kBandMinWork && b >= 2) return {b, (height + b - 1) / b};
    return {1, height};
}

// Cost model only: a path costs its element count times the device rows it spans (10 elements over
// 200 px give 2000), text its glyphs times the vertical scale times the font size, an image its
// device area divided by 32, markers their positions times the marker's device area, a group the
// sum of its children under its composed transform.
std::uint64_t scene_work(std::span<const Node> nodes, const Affine& t) {
    std::uint64_t sum = 0;
    for (const Node& node : nodes) {
        std::uint64_t term = 0;
        switch (node.tag()) {
            case Node::Tag::Path: {
                const auto& p = std::get<PathNode>(node.value).path;
                const auto [w, h] = device_extent(control_box(p), t);
                term = std::uint64_t{p.elements.size()} * u64(at_least_one(h));
                break;
            }
            case Node::Tag::Text: {
                const double d = std::abs(t[3]);
                for (const auto& run : std::get<TextNode>(node.value).runs)
                    term += std::uint64_t{run.glyphs.size()} * u64(at_least_one(d * static_cast<double>(run.size)));
                break;
            }
            case Node::Tag::Image: {
                const auto& im = std::get<ImageNode>(node.value);
                const auto [w, h] = device_extent({im.x0, im.y0, im.x1, im.y1}, t);
                const double area = w * h;
                // A NaN or negative area counts as no work.
                term = u64(std::isnan(area) ? 0.0 : std::max(0.0, area)) / 32;
                break;
            }
            case Node::Tag::Markers: {
                const auto& m = std::get<MarkersNode>(node.value);
                const auto [w, h] = device_extent(control_box(m.marker), t);
                term = std::uint64_t{m.positions.size()} * u64(at_least_one(w) * at_least_one(h));
                break;
            }
            case Node::Tag::Group: {
                const auto& g = std::get<Group>(node.value);
                term = scene_work(g.children, compose(t, g.transform));
                break;
            }
        }
        sum += term;
    }
    return sum;
}

namespace {

// Walks the tree in node order, making the cache's entries and the jobs that fill them.
struct CachePlan {
    RenderCache& cache;
    double width, height;  // the raster
    std::vector<std::function<void()>> jobs;

    void add(std::span<const Node> nodes, const Affine& t) {
        for (const Node& node : nodes) {
            switch (node.tag()) {
                case Node::Tag::Image: {
                    const auto& im = std::get<ImageNode>(node.value);
                    const auto [tw, th] = image_target_size(im, t);
                    const ImageKey key{im.image.data.get(), tw, th};
                    // Nodes sharing one pixel buffer at one target size share a single resampling
                    // job.
                    if (cache.images.contains(key)) break;  // the same pixels at the same size
                    Pixmap& slot = cache.images[key];
                    jobs.push_back([&im, tw, th, &slot] {
                        if (auto pm = image_pixmap(im.image, tw, th)) slot = std::move(*pm);
                        else slot.width = slot.height = 0;  // none: erased after the jobs
                    });
                    break;
                }
                case Node::Tag::Markers: {
                    const auto& m = std::get<MarkersNode>(node.value);
                    // Markers with fewer than kStampMinPositions positions get no tiles and are
                    // drawn without the cache.
                    if (m.positions.size() < kStampMinPositions) break;
                    StampTiles& slot = cache.stamps[&m];
                    jobs.push_back([&m, t, &slot, h = static_cast<std::uint32_t>(height)] {
                        const auto tmpl = to_raster_path(m.marker);
                        std::optional<StampTiles> tiles;
                        if (tmpl) tiles = build_stamp_tiles(*tmpl, marker_paints(m), m.evenodd, m.colors.has_value(), t);
                        if (!tiles) return;  // no fill tiles: erased after the jobs
                        order_stamps(*tiles, m, t, h);
                        slot = std::move(*tiles);
                    });
                    break;
                }
                case Node::Tag::Path: {
                    const auto& p = std::get<PathNode>(node.value);
                    // The slot is made even when the path cannot be converted; it stays empty, and
                    // draw_path then draws nothing, as it would without a cache.
                    PathShapes& slot = cache.paths[&p];
                    jobs.push_back([&p, t, &slot, w = width, h = height] {
                        const auto path = to_raster_path(p.path);
                        if (!path) return;
                        if (p.fill) slot.fill = fill_shape(*path, p.evenodd, t, w, h);
                        if (p.stroke) slot.stroke = stroke_shape(*path, to_raster_stroke(*p.stroke), t, w, h, {0.0, 0.0, w, h});
                    });
                    break;
                }
                case Node::Tag::Text: {
                    const auto& text = std::get<TextNode>(node.value);
                    auto& slot = cache.text_glyphs[&text];
                    // Glyphs are gathered for the whole raster box; each band keeps only those
                    // reaching its rows.
                    jobs.push_back([&text, t, &slot, w = width, h = height] { slot = visible_glyphs(text, t, {0.0, 0.0, w, h}); });
                    break;
                }
                case Node::Tag::Group: {
                    const auto& g = std::get<Group>(node.value);
                    const Affine inner = compose(t, g.transform);
                    if (g.clip) {
                        if (auto path = to_raster_path(g.clip->path)) {
                            Shape& slot = cache.clips[&g];
                            jobs.push_back([&g, inner, &slot, w = width, h = height, path = std::move(*path)] {
                                if (auto shape = fill_shape(path, g.clip->evenodd, inner, w, h)) slot = std::move(*shape);
                            });
                        }
                    }
                    // Children are walked under the same composed transform draw_group gives them,
                    // so cached geometry matches what the bands would make.
                    add(g.children, inner);
                    break;
                }
            }
        }
    }
};

}  // namespace

void build_render_cache(std::span<const Node> nodes, const Affine& t, RenderCache& cache, double width,
                        double height) {
    CachePlan plan{cache, width, height, {}};
    plan.add(nodes, t);
    // One job per piece, unless there are more than kPiecesPerWorker per thread: the jobs of a scene of many
    // small paths take little longer than handing them out one by one.
    const std::size_t workers = static_cast<std::size_t>(std::max(1, quenlark::worker_count()));
    // With 8 workers, 10,000 jobs are handed out 19 at a time (10,000 / 512); 100 jobs go one by
    // one.
    const std::size_t grain = std::max<std::size_t>(1, plan.jobs.size() / (kPiecesPerWorker * workers));
    parallel_for(plan.jobs.size(), grain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) plan.jobs[k]();
    });
    // Entries whose job made nothing are drawn as without a cache.
    std::erase_if(cache.images, [](const auto& e) { return e.second.width == 0; });
    std::erase_if(cache.stamps, [](const auto& e) { return e.second.fill.empty(); });
}

RenderResult render_pixmap(const Scene& scene, bool transparent, double scale, std::uint32_t force_bands) {
    // A non-finite, zero or negative scale falls back to 1.
    const double s = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    auto pixels_of = [](double v) {
        // Halves round away from zero, and a side is at least one pixel: scale 2 on a width of
        // 100.25 gives 200.5 and so 201 px.
        const double r = round_half_away(v);
        return std::isnan(r) || r < 1.0 ? std::uint32_t{1} : saturating_cast<std::uint32_t>(r);
    };
    const std::uint32_t W = pixels_of(s * scene.width), H = pixels_of(s * scene.height);
    // Computed in double so that the product cannot wrap; 40000 x 30000 px gives 4.8e9 bytes and
    // is refused with "4.8 GB".
    const double bytes = static_cast<double>(W) * static_cast<double>(H) * 4.0;
    if (bytes > 4e9)
        return "raster would be " + std::to_string(W) + " x " + std::to_string(H) + " px (" +
               fmt_one_decimal(bytes / 1e9) + " GB, limit 4 GB); reduce the figure size or the dpi";
    const std::string cannot_allocate =
        "cannot allocate a " + std::to_string(W) + " x " + std::to_string(H) + " px raster";
    if (W > kMaxRasterSide || H > kMaxRasterSide) return cannot_allocate;

    RasterBuffer out;
    out.width = W;
    out.height = H;
    // A failed allocation becomes a message instead of an exception.
    try {
        out.data.resize(static_cast<std::size_t>(W) * H * 4);
    } catch (const std::bad_alloc&) {
        return cannot_allocate;
    }
    // Premultiplied background: all zero when transparent, otherwise opaque white.
    const std::array<std::uint8_t, 4> background =
        transparent ? std::array<std::uint8_t, 4>{0, 0, 0, 0}
                    : std::array<std::uint8_t, 4>{channel_byte(1.0), channel_byte(1.0), channel_byte(1.0), channel_byte(1.0)};
    const Affine t0{s, 0.0, 0.0, s, 0.0, 0.0};
    Banding banding = choose_banding(W, H, scene_work(scene.nodes, t0));
    if (force_bands > 0) {
        // Bands are recounted from the rounded-up row count so that none is empty: H = 10 with 6
        // forced gives 2 rows per band and so 5 bands; with 4 forced, 3 rows and 4 bands.
        banding.bands = std::min(force_bands, H);
        banding.rows_per_band = (H + banding.bands - 1) / banding.bands;
        banding.bands = (H + banding.rows_per_band - 1) / banding.rows_per_band;
    }
    RenderCache cache;
    const bool banded = banding.bands > 1;
    // An unbanded render makes no cache and draws each node straight from the scene.
    if (banded) build_render_cache(scene.nodes, t0, cache, W, H);
    // Every band gets exactly the pixels of the unbanded raster in its rows (see Target), and with the cache
    // draws only what reaches them, so bands are drawn one by one and the pool balances many small pieces.
    // Consecutive bands are drawn together as one piece when there are very many of them (each piece has a
    // fixed cost), and on rasters so tall that an edge the whole height goes through the rasterizer whole in
    // every piece (see canvas.cpp).
    const std::size_t workers = static_cast<std::size_t>(std::max(1, quenlark::worker_count()));
    const std::size_t pieces = H > kTallRaster ? std::min<std::size_t>(banding.bands, 2 * workers)
                                               : std::min<std::size_t>(banding.bands, kPiecesPerWorker * workers);
    parallel_for(pieces, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            // Piece k takes the bands from bands*k/pieces up to bands*(k+1)/pieces, capped at H
            // rows: with 32 bands of 32 rows, H = 1000 and 8 pieces, the last piece draws rows
            // 896..1000.
            const std::uint64_t first = banding.bands * k / pieces * banding.rows_per_band;
            const std::uint64_t stop = std::min<std::uint64_t>(H, banding.bands * (k + 1) / pieces * banding.rows_per_band);
            draw_band(out.data.data() + first * W * 4, W, static_cast<std::uint32_t>(stop - first),
                      static_cast<std::int64_t>(first), H, scene, s, background, banded ? &cache : nullptr);
        }
    });
    return out;
}

}  // namespace quenlark::raster

#include "render_raster/marker_stamp.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "common/numeric.h"
#include "render_raster/raster_path.h"

namespace quenlark::raster {
namespace {

using quenlark_core::Color;
using quenlark_core::MarkersNode;

// Whether a shape whose device box is `box` (grown by `margin`) can reach the target's rows; a shape wholly
// above or below them changes no pixel of the target.
bool reaches_rows(const Box& box, double margin, const Target& t) {
    const double top = static_cast<double>(t.row_offset);
    return box.y1 + margin >= top && box.y0 - margin <= top + static_cast<double>(t.height);
}

// How far a stroke's outline can reach beyond the template in device pixels: half the width, stretched by
// the largest axis scale of t, times the miter limit for mitred joins (else the square cap's sqrt(2)).
float stroke_reach(const MarkerPaints& p, const Affine& t) {
    if (!p.stroke) return 0.0f;
    const double scale = std::max(std::hypot(t[0], t[1]), std::hypot(t[2], t[3]));
    const double factor = p.stroke->join == quenlark_core::LineJoin::Miter ? p.stroke->miter_limit : std::sqrt(2.0);
    const double reach = std::abs(static_cast<double>(static_cast<float>(p.stroke->width))) * 0.5 * scale * factor;
    return std::isfinite(reach) ? static_cast<float>(reach) : INFINITY;
}

double stroke_margin(const MarkerPaints& p, const Affine& t) {
    if (!p.stroke) return 2.0;
    const double scale = std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]) + std::abs(t[3]);
    return std::abs(p.stroke->width) * scale * 2.0 + 4.0;
}

// The template moved by (dx, dy) in its own space.
RasterPath moved_by(const RasterPath& tmpl, double dx, double dy) {
    RasterPath moved = tmpl;
    for (std::size_t i = 0; i < moved.coords.size(); i += 2) {
        moved.coords[i] += dx;
        moved.coords[i + 1] += dy;
    }
    moved.left += dx;
    moved.right += dx;
    moved.top += dy;
    moved.bottom += dy;
    return moved;
}

void draw_per_position(Canvas& canvas, const MarkersNode& node, const RasterPath& tmpl, const MarkerPaints& p,
                       const Affine& t, const Mask* mask) {
    const double margin = stroke_margin(p, t);
    for (std::size_t i = 0; i < node.positions.size(); ++i) {
        const auto [x, y] = node.positions[i];
        const Affine ti{t[0], t[1], t[2], t[3], t[4] + t[0] * x + t[2] * y, t[5] + t[1] * x + t[3] * y};
        if (!device_transform(ti)) continue;
        // A marker drawn in double precision has its position added to the template's coordinates before the
        // transform: where the two cancel (the side of a circle far larger than the raster that passes through
        // it), the point is exact. Added to the transform's translation first, the position would be rounded
        // to its own precision (thousands of pixels for a circle 1e20 across).
        std::optional<RasterPath> moved;
        const auto drawing = drawing_of(tmpl, ti, p.stroke ? p.stroke->width : 0.0);
        if (drawing && !drawing->single) moved = moved_by(tmpl, x, y);
        const RasterPath& path = moved ? *moved : tmpl;
        const Affine& at = moved ? t : ti;
        if (!reaches_rows(device_box(path, at), margin, canvas.target())) continue;
        std::optional<PremulColor> fill = p.fill;
        if (node.colors) fill = i < node.colors->size() ? std::optional(paint_of((*node.colors)[i])) : std::nullopt;
        if (fill) canvas.fill(path, *fill, node.evenodd, at, mask);
        if (p.stroke) canvas.stroke(path, p.stroke_paint, *p.stroke, at, mask);
    }
}

std::int32_t phase_of(float v) {
    const float frac = (v - std::floor(v)) * 8.0f;
    const std::int32_t ph = saturating_cast<std::int32_t>(std::round(frac)) % 8;
    return std::max(ph, 0);
}

// Where the stamp of the marker at (x, y) lands; nullopt for a position the transform sends nowhere (a NaN
// or infinite translation), which would otherwise round to pixel 0 and pile every marker into the corner.
std::optional<StampPlace> place_stamp(const StampTiles& tiles, double x, double y, const Affine& t,
                                      std::uint32_t position) {
    const float xd = static_cast<float>(t[4] + (t[2] * y + t[0] * x));
    const float yd = static_cast<float>(t[5] + (t[3] * y + t[1] * x));
    if (!std::isfinite(xd) || !std::isfinite(yd)) return std::nullopt;
    const std::int32_t px = phase_of(xd), py = phase_of(yd);
    StampPlace p;
    p.x = saturating_cast<std::int32_t>(std::round(xd - tiles.origin_x - static_cast<float>(px) * 0.125f));
    p.y = saturating_cast<std::int32_t>(std::round(yd - tiles.origin_y - static_cast<float>(py) * 0.125f));
    p.position = position;
    p.tile = static_cast<std::uint8_t>(px + 8 * py);
    return p;
}

void blit_stamp(const Target& target, const MarkersNode& node, const StampTiles& tiles, const StampPlace& p,
                const Mask* mask) {
    // Placed in whole-raster pixels, then moved to the target's rows.
    const auto row = saturating_cast<std::int32_t>(static_cast<double>(p.y) - static_cast<double>(target.row_offset));
    std::optional<Color> tint;
    if (node.colors) {
        // A colour list shorter than the positions leaves the rest unfilled.
        if (p.position >= node.colors->size()) tint = Color{0, 0, 0, 0};
        else tint = (*node.colors)[p.position];
    }
    blit_tile(target, p.x, row, tiles.fill[p.tile], mask, tint);
    if (!tiles.stroke.empty()) blit_tile(target, p.x, row, tiles.stroke[p.tile], mask, std::nullopt);
}

void stamp(const Target& target, const MarkersNode& node, const StampTiles& tiles, const Affine& t, const Mask* mask) {
    if (tiles.ordered) {
        // Only the stamps whose tile rows meet the target's, in marker order (later markers cover earlier).
        const std::int64_t th = tiles.fill.empty() ? 0 : tiles.fill[0].height;
        const std::int64_t first = target.row_offset - th + 1, stop = target.row_offset + std::int64_t{target.height};
        auto lo = std::lower_bound(tiles.by_row.begin(), tiles.by_row.end(), first,
                                   [](const StampPlace& p, std::int64_t row) { return p.y < row; });
        auto hi = std::lower_bound(lo, tiles.by_row.end(), stop,
                                   [](const StampPlace& p, std::int64_t row) { return p.y < row; });
        std::vector<StampPlace> here(lo, hi);
        std::sort(here.begin(), here.end(), [](const StampPlace& a, const StampPlace& b) { return a.position < b.position; });
        for (const StampPlace& p : here) blit_stamp(target, node, tiles, p, mask);
        return;
    }
    for (std::size_t i = 0; i < node.positions.size(); ++i) {
        const auto [x, y] = node.positions[i];
        if (const auto p = place_stamp(tiles, x, y, t, static_cast<std::uint32_t>(i))) blit_stamp(target, node, tiles, *p, mask);
    }
}

}  // namespace

MarkerPaints marker_paints(const MarkersNode& node) {
    MarkerPaints p;
    if (node.fill) p.fill = paint_of(*node.fill);
    if (node.stroke) {
        p.stroke = to_raster_stroke(*node.stroke);
        p.stroke_paint = paint_of(node.stroke->color);
    }
    return p;
}

namespace {

std::optional<StampTiles> render_stamp_tiles(const RasterPath& tmpl, const MarkerPaints& paints, bool evenodd,
                                             bool has_colors, const Affine& t) {
    const auto lin = device_transform({t[0], t[1], t[2], t[3], 0.0, 0.0});
    if (!lin) return std::nullopt;
    // Bounds of the template's points under the linear part, in f32 as the rasterizer has them.
    float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    const float a = static_cast<float>((*lin)[0]), b = static_cast<float>((*lin)[1]);
    const float c = static_cast<float>((*lin)[2]), d = static_cast<float>((*lin)[3]);
    for (std::size_t i = 0; i < tmpl.coords.size(); i += 2) {
        const float x = static_cast<float>(tmpl.coords[i]), y = static_cast<float>(tmpl.coords[i + 1]);
        const float dx = a * x + c * y, dy = b * x + d * y;
        left = std::min(left, dx);
        right = std::max(right, dx);
        top = std::min(top, dy);
        bottom = std::max(bottom, dy);
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return std::nullopt;
    // The outline reaches beyond the template by its half width (further at mitred corners and square caps);
    // without this a wide stroke is cut off at the tile's edge.
    const float reach = stroke_reach(paints, *lin);
    left -= reach;
    top -= reach;
    right += reach;
    bottom += reach;
    const float gx = std::floor(left - 1.5f), gx2 = std::ceil(right + 1.5f);
    const float gy = std::floor(top - 1.5f), gy2 = std::ceil(bottom + 1.5f);
    const float tw_f = gx2 - gx, th_f = gy2 - gy;
    if (!(tw_f >= 1.0f && tw_f <= kMaxTileSide && th_f >= 1.0f && th_f <= kMaxTileSide)) return std::nullopt;
    const auto tw = static_cast<std::uint32_t>(tw_f), th = static_cast<std::uint32_t>(th_f);

    std::optional<PremulColor> fill = has_colors ? std::optional(PremulColor{255, 255, 255, 255}) : paints.fill;
    StampTiles tiles;
    tiles.width = tw;
    tiles.origin_x = -gx;
    tiles.origin_y = -gy;
    auto blank = [&] {
        Pixmap p;
        p.width = tw;
        p.height = th;
        p.data.assign(std::size_t{tw} * th * 4, 0);
        return p;
    };
    for (int py = 0; py < 8; ++py) {
        for (int px = 0; px < 8; ++px) {
            Pixmap tile = blank();
            const Affine tp{static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]),
                            static_cast<float>(t[3]), static_cast<float>(px) * 0.125f - gx,
                            static_cast<float>(py) * 0.125f - gy};
            Canvas canvas(Target::whole(tile.data.data(), tw, th));
            if (fill) canvas.fill(tmpl, *fill, evenodd, tp, nullptr);
            if (paints.stroke) {
                if (has_colors) {
                    Pixmap stroke_tile = blank();
                    Canvas sc(Target::whole(stroke_tile.data.data(), tw, th));
                    sc.stroke(tmpl, paints.stroke_paint, *paints.stroke, tp, nullptr);
                    tiles.stroke.push_back(std::move(stroke_tile));
                } else {
                    canvas.stroke(tmpl, paints.stroke_paint, *paints.stroke, tp, nullptr);
                }
            }
            tiles.fill.push_back(std::move(tile));
        }
    }
    return tiles;
}

}  // namespace

std::optional<StampTiles> build_stamp_tiles(const RasterPath& tmpl, const MarkerPaints& paints, bool evenodd,
                                            bool has_colors, const Affine& t) {
    try {
        return render_stamp_tiles(tmpl, paints, evenodd, has_colors, t);
    } catch (const std::bad_alloc&) {
        // Tiles the host has no memory for: the markers are drawn per position, which needs none of its own.
        return std::nullopt;
    }
}

void order_stamps(StampTiles& tiles, const MarkersNode& node, const Affine& t, std::uint32_t raster_height) {
    // Stamps whose tile cannot reach a row of the raster are left out; the others are sorted by row with a
    // counting sort, which keeps marker order within a row.
    const std::int64_t th = tiles.fill.empty() ? 0 : tiles.fill[0].height;
    const std::int64_t first = -th + 1, rows = std::int64_t{raster_height} + th - 1;
    std::vector<StampPlace> places;
    places.reserve(node.positions.size());
    std::vector<std::uint32_t> count(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)) + 1, 0);
    for (std::size_t i = 0; i < node.positions.size(); ++i) {
        const auto [x, y] = node.positions[i];
        const auto p = place_stamp(tiles, x, y, t, static_cast<std::uint32_t>(i));
        if (!p || p->y < first || p->y - first >= rows) continue;
        places.push_back(*p);
        ++count[static_cast<std::size_t>(p->y - first) + 1];
    }
    for (std::size_t r = 1; r < count.size(); ++r) count[r] += count[r - 1];
    tiles.by_row.assign(places.size(), StampPlace{});
    for (const StampPlace& p : places) tiles.by_row[count[static_cast<std::size_t>(p.y - first)]++] = p;
    tiles.ordered = true;
}

void blit_tile(const Target& target, std::int32_t x, std::int32_t y, const Pixmap& tile, const Mask* mask,
               const std::optional<Color>& tint) {
    const std::int64_t W = target.width, H = target.height;
    const std::int64_t tw = tile.width, th = tile.height;
    const std::int64_t u0 = std::max<std::int64_t>(0, -std::int64_t{x}), u1 = std::min<std::int64_t>(tw, W - x);
    const std::int64_t v0 = std::max<std::int64_t>(0, -std::int64_t{y}), v1 = std::min<std::int64_t>(th, H - y);
    for (std::int64_t v = v0; v < v1; ++v) {
        for (std::int64_t u = u0; u < u1; ++u) {
            const std::uint8_t* s = tile.data.data() + (v * tw + u) * 4;
            unsigned a = s[3];
            if (a == 0) continue;
            const std::int64_t p = (x + u) + W * (y + v);
            unsigned c = 255;
            if (mask) {
                c = mask->data[static_cast<std::size_t>(p)];
                if (c == 0) continue;
            }
            std::uint8_t* d = target.data + p * 4;
            if (a == 255 && !tint && c == 255) {
                std::copy(s, s + 4, d);
                continue;
            }
            unsigned sr, sg, sb, sa;
            if (tint) {
                if (a * tint->a < 128) continue;
                sa = (a * tint->a + 127) / 255;
                sr = (sa * tint->r + 127) / 255;
                sg = (sa * tint->g + 127) / 255;
                sb = (sa * tint->b + 127) / 255;
            } else {
                sr = s[0];
                sg = s[1];
                sb = s[2];
                sa = a;
            }
            if (c != 255) {
                sr = (c * sr + 127) / 255;
                sg = (c * sg + 127) / 255;
                sb = (c * sb + 127) / 255;
                sa = (c * sa + 127) / 255;
            }
            const unsigned inv = 255 - sa;
            const unsigned out_a = std::min(255u, sa + (d[3] * inv + 127) / 255);
            d[0] = static_cast<std::uint8_t>(std::min(out_a, sr + (d[0] * inv + 127) / 255));
            d[1] = static_cast<std::uint8_t>(std::min(out_a, sg + (d[1] * inv + 127) / 255));
            d[2] = static_cast<std::uint8_t>(std::min(out_a, sb + (d[2] * inv + 127) / 255));
            d[3] = static_cast<std::uint8_t>(out_a);
        }
    }
}

void draw_markers(Canvas& canvas, const MarkersNode& node, const Affine& t, const Mask* mask,
                  const RenderCache* cache) {
    const auto tmpl = to_raster_path(node.marker);
    if (!tmpl) return;
    const MarkerPaints paints = marker_paints(node);
    if (node.positions.size() < kStampMinPositions) {
        draw_per_position(canvas, node, *tmpl, paints, t, mask);
        return;
    }
    if (cache) {
        const auto it = cache->stamps.find(&node);
        if (it == cache->stamps.end()) draw_per_position(canvas, node, *tmpl, paints, t, mask);
        else stamp(canvas.target(), node, it->second, t, mask);
        return;
    }
    const auto tiles = build_stamp_tiles(*tmpl, paints, node.evenodd, node.colors.has_value(), t);
    if (!tiles) draw_per_position(canvas, node, *tmpl, paints, t, mask);
    else stamp(canvas.target(), node, *tiles, t, mask);
}

}  // namespace quenlark::raster

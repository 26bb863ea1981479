#include "render_raster/canvas.h"

#include <agg_alpha_mask_u8.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_gamma_functions.h>
#include <agg_image_accessors.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/numeric.h"
#include "render_raster/huge_curves.h"
#include "render_raster/memory_error.h"
#include "render_raster/stroke_geometry.h"

namespace quenlark::raster {
namespace {

using PixFmt = agg::pixfmt_rgba32_pre;
using RendererBase = agg::renderer_base<PixFmt>;

// Where the rasterizer's output lands: geometry reaches the rasterizer in whole-raster pixels and is clipped to
// the whole raster, so that every band computes exactly what the unbanded raster computes; only the integer
// sub-pixel rows are then moved to the target's own rows. The rasterizer keeps its clipper private, so the
// drawing calls of a canvas set this for the calling thread around each rasterization.
struct BandPlacement {
    double first_row = 0.0;     // raster row of the target's row 0
    double lo = -INFINITY;      // raster rows (with slack) the target holds; edges wholly outside are skipped
    double hi = INFINITY;
    int shift = 0;              // first_row in sub-pixel units (saturated)
    long long row_lo = 0;       // raster rows the target holds: [row_lo, row_hi)
    long long row_hi = 0;
};
thread_local BandPlacement placement;

class ScopedPlacement {
public:
    explicit ScopedPlacement(const BandPlacement& p) : saved_(placement) { placement = p; }
    ~ScopedPlacement() { placement = saved_; }
    ScopedPlacement(const ScopedPlacement&) = delete;
    ScopedPlacement& operator=(const ScopedPlacement&) = delete;

private:
    BandPlacement saved_;
};

// Sub-pixel steps per pixel of the rasterizer's integer coordinates, as a double.
constexpr double kSubpixelScale = static_cast<double>(agg::poly_subpixel_scale);

// The rasterizer's double-precision conversion, saturating instead of overflowing on huge coordinates.
struct SaturatingConv {
    using coord_type = double;
    static double mul_div(double a, double b, double c) { return a * b / c; }
    static int round_sub(double v) {
        const double r = v * kSubpixelScale;
        return saturating_cast<int>(r < 0.0 ? r - 0.5 : r + 0.5);
    }
    static int xi(double v) { return round_sub(v); }
    static int yi(double v) { return round_sub(v); }
    static double upscale(double v) { return v; }
    static double downscale(int v) { return v / kSubpixelScale; }
};

// Edges longer than this (in sub-pixel units across x) are cut in halves before they reach the cell
// rasterizer. Its own split of such edges falls through and rasterizes the whole edge once more, which
// moves edges of long, shallow lines by hundreds of pixels on wide rasters.
constexpr long long kMaxCellEdgeDx = 16384LL << agg::poly_subpixel_shift;

// Floor of n / d for d > 0, as the cell rasterizer rounds its row crossings.
long long floor_div(long long n, long long d) {
    const long long q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// Cells of the rasterizer moved up by the target's first row, in whole sub-pixel units after rounding, for
// the target's rows only. An edge reaching beyond those rows is handed over one row at a time between the
// points where the whole edge crosses the row boundaries (computed as the cell rasterizer computes them), so
// the target's rows get exactly the cells the whole edge would give them and no cells are made, sorted and
// swept for rows the target does not hold (on a band of a tall, dense line that was most of the work).
template <class Outline>
struct ShiftedOutline {
    Outline& outline;
    const BandPlacement& place;

    void line(int x1, int y1, int x2, int y2) {
        const long long dx = static_cast<long long>(x2) - x1;
        if (dx >= kMaxCellEdgeDx || dx <= -kMaxCellEdgeDx) {
            const int cx = static_cast<int>((static_cast<long long>(x1) + x2) >> 1);
            const int cy = static_cast<int>((static_cast<long long>(y1) + y2) >> 1);
            line(x1, y1, cx, cy);
            line(cx, cy, x2, y2);
            return;
        }
        const long long ey1 = y1 >> agg::poly_subpixel_shift, ey2 = y2 >> agg::poly_subpixel_shift;
        const long long top = std::min(ey1, ey2), bottom = std::max(ey1, ey2);
        const long long dy = static_cast<long long>(y2) - y1;
        if (bottom < place.row_lo || top >= place.row_hi) return;
        if ((top >= place.row_lo && bottom < place.row_hi) || dy >= kMaxSplitDy || dy <= -kMaxSplitDy) {
            outline.line(x1, shifted(y1), x2, shifted(y2));
            return;
        }
        split_rows(x1, y1, x2, y2, ey1, ey2, dx, dy);
    }

    // The pieces of an edge spanning rows ey1..ey2 (ey1 != ey2) that fall in the target's rows.
    void split_rows(int x1, int y1, int x2, int y2, long long ey1, long long ey2, long long dx, long long dy) {
        constexpr long long scale = agg::poly_subpixel_scale;
        const long long fy1 = y1 & agg::poly_subpixel_mask;
        const bool down = dy > 0;
        const long long p0 = (down ? scale - fy1 : fy1) * dx;
        const long long span = down ? dy : -dy;
        const long long rows = down ? ey2 - ey1 : ey1 - ey2;
        // x where the edge leaves its k-th row (k = 0 for the row of y1).
        auto crossing = [&](long long k) { return static_cast<int>(x1 + floor_div(p0 + k * scale * dx, span)); };
        const long long k_first = down ? std::max(0LL, place.row_lo - ey1) : std::max(0LL, ey1 - (place.row_hi - 1));
        const long long k_last = down ? std::min(rows, place.row_hi - 1 - ey1) : std::min(rows, ey1 - place.row_lo);
        for (long long k = k_first; k <= k_last; ++k) {
            const long long row = down ? ey1 + k : ey1 - k;
            const long long entry_y = down ? row * scale : (row + 1) * scale;
            const long long exit_y = down ? (row + 1) * scale : row * scale;
            const int xa = k == 0 ? x1 : crossing(k - 1);
            const long long ya = k == 0 ? y1 : entry_y;
            const int xb = k == rows ? x2 : crossing(k);
            const long long yb = k == rows ? y2 : exit_y;
            outline.line(xa, shifted(ya), xb, shifted(yb));
        }
    }

    int shifted(long long y) const { return saturating_cast<int>(static_cast<double>(y) - place.shift); }

    // Beyond this height the cell rasterizer's own row stepping leaves 32 bits; such edges go over whole.
    static constexpr long long kMaxSplitDy = 1LL << 30;
};

// The clipper of the whole raster, skipping edges that lie wholly above or below the target's rows: the
// rasterizer accumulates coverage row by row, so such an edge adds nothing to those rows, and a band
// rasterizes only its own stretch of each path. The placement is read when a subpath starts.
class BandClip {
public:
    using conv_type = SaturatingConv;
    using coord_type = double;

    void reset_clipping() { inner_.reset_clipping(); }
    void clip_box(double x1, double y1, double x2, double y2) { inner_.clip_box(x1, y1, x2, y2); }
    void move_to(double x, double y) {
        place_ = placement;
        inner_.move_to(x, y);
        y_ = y;
    }
    template <class Outline>
    void line_to(Outline& ras, double x, double y) {
        if ((y_ < place_.lo && y < place_.lo) || (y_ > place_.hi && y > place_.hi)) {
            inner_.move_to(x, y);
        } else {
            ShiftedOutline<Outline> shifted{ras, place_};
            inner_.line_to(shifted, x, y);
        }
        y_ = y;
    }

private:
    agg::rasterizer_sl_clip<SaturatingConv> inner_;
    BandPlacement place_;
    double y_ = 0.0;
};

using Rasterizer = agg::rasterizer_scanline_aa<BandClip>;
// The clipping variant: the rasterizer also sweeps rows of the whole raster outside a band.
using AlphaMask = agg::alpha_mask_gray8;
using MaskedScanline = agg::scanline32_u8_am<AlphaMask>;

// The default limit (1024 blocks of 4096 cells) silently drops cells of large paths.
constexpr unsigned kCellBlockLimit = 1u << 15;

// Reads a RasterPath as an AGG vertex source, its coordinates rounded to single precision when `single`.
class PathSource {
public:
    PathSource(const RasterPath& p, bool single) : p_(p), single_(single) {}
    void rewind(unsigned) {
        verb_ = 0;
        coord_ = 0;
        pending_ = 0;
    }
    unsigned vertex(double* x, double* y) {
        if (pending_ > 0) {
            --pending_;
            return emit(x, y, pending_cmd_);
        }
        if (verb_ >= p_.verbs.size()) return agg::path_cmd_stop;
        switch (p_.verbs[verb_++]) {
            case RasterVerb::Move: return emit(x, y, agg::path_cmd_move_to);
            case RasterVerb::Line: return emit(x, y, agg::path_cmd_line_to);
            case RasterVerb::Quad:
                pending_ = 1;
                pending_cmd_ = agg::path_cmd_curve3;
                return emit(x, y, agg::path_cmd_curve3);
            case RasterVerb::Cubic:
                pending_ = 2;
                pending_cmd_ = agg::path_cmd_curve4;
                return emit(x, y, agg::path_cmd_curve4);
            case RasterVerb::Close: return unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close);
        }
        return agg::path_cmd_stop;
    }

private:
    unsigned emit(double* x, double* y, unsigned cmd) {
        *x = read(p_.coords[coord_++]);
        *y = read(p_.coords[coord_++]);
        return cmd;
    }
    double read(double v) const { return single_ ? static_cast<double>(static_cast<float>(v)) : v; }
    const RasterPath& p_;
    bool single_;
    std::size_t verb_ = 0, coord_ = 0;
    int pending_ = 0;
    unsigned pending_cmd_ = 0;
};

agg::trans_affine to_agg(const Affine& t) { return agg::trans_affine(t[0], t[1], t[2], t[3], t[4], t[5]); }

// Target pixels back to source pixels for image sampling: the shift undone first, then the inverse matrix.
struct BandInverse {
    agg::trans_affine inv;
    double dy = 0.0;
    void transform(double* x, double* y) const {
        *y += dy;
        inv.transform(x, y);
    }
};

agg::rgba8 to_agg(PremulColor c) { return agg::rgba8(c.r, c.g, c.b, c.a); }

bool box_finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

agg::line_cap_e cap_of(quenlark_core::LineCap c) {
    switch (c) {
        case quenlark_core::LineCap::Round: return agg::round_cap;
        case quenlark_core::LineCap::Square: return agg::square_cap;
        default: return agg::butt_cap;
    }
}

agg::line_join_e join_of(quenlark_core::LineJoin j) {
    switch (j) {
        // The true miter, cut back to a bevel beyond the limit (the plain miter join clips it instead).
        case quenlark_core::LineJoin::Miter: return agg::miter_join_revert;
        case quenlark_core::LineJoin::Bevel: return agg::bevel_join;
        default: return agg::round_join;
    }
}

// Pens wider than this many device pixels have their round joins and caps traced to a tolerance that grows
// with the width (about the precision of a single-precision width) instead of 1/8 pixel: the stroker spends
// a step per 1/8-pixel bulge, about 10^8 steps on every join of a pen 10^15 pixels wide.
constexpr double kFinePenPx = 1048576.0;

template <class Source>
void configure_stroke(agg::conv_stroke<Source>& s, const RasterStroke& st, double width, double approx_scale) {
    s.width(width);
    s.line_cap(cap_of(st.cap));
    s.line_join(join_of(st.join));
    s.miter_limit(st.miter_limit);
    const double device_width = std::abs(width) * approx_scale;
    s.approximation_scale(device_width > kFinePenPx ? approx_scale * (kFinePenPx / device_width) : approx_scale);
}

// The edges the rasterizer makes of a vertex source: consecutive vertices of each polygon, then the edge
// that closes it (every polygon is closed, flagged or not); a source that draws before it moves starts at
// (0, 0), as the rasterizer does.
template <class Source>
void add_outline(Shape& shape, Source& src) {
    src.rewind(0);
    double x = 0.0, y = 0.0, sx = 0.0, sy = 0.0, px = 0.0, py = 0.0;
    bool drawn = false;
    auto close = [&] {
        if (drawn) shape.edges.push_back({px, py, sx, sy});
        drawn = false;
    };
    unsigned cmd;
    while (!agg::is_stop(cmd = src.vertex(&x, &y))) {
        if (agg::is_move_to(cmd)) {
            close();
            sx = px = x;
            sy = py = y;
        } else if (agg::is_vertex(cmd)) {
            shape.edges.push_back({px, py, x, y});
            px = x;
            py = y;
            drawn = true;
        } else if (agg::is_close(cmd)) {
            close();
        }
    }
    close();
}

// The pen along the lines taken apart from a stroke's path (see pen_lines.h).
void add_lines_apart(Shape& shape, const std::vector<ApartLine>& lines, double half_width,
                     const agg::trans_affine& to_device, const DeviceBox& box) {
    for (const DevicePolygon& p : pen_along_lines(lines, half_width, to_device, box))
        for (std::size_t i = 0; i < p.xs.size(); ++i) {
            const std::size_t j = (i + 1) % p.xs.size();
            shape.edges.push_back({p.xs[i], p.ys[i], p.xs[j], p.ys[j]});
        }
}

void index_rows(Shape& shape) {
    shape.top = INFINITY;
    shape.bottom = -INFINITY;
    for (std::size_t i = 0; i < shape.edges.size(); i += Shape::kRun) {
        double lo = INFINITY, hi = -INFINITY;
        for (std::size_t j = i; j < std::min(shape.edges.size(), i + Shape::kRun); ++j) {
            lo = std::min({lo, shape.edges[j].y1, shape.edges[j].y2});
            hi = std::max({hi, shape.edges[j].y1, shape.edges[j].y2});
        }
        shape.run_rows.emplace_back(lo, hi);
        shape.top = std::min(shape.top, lo);
        shape.bottom = std::max(shape.bottom, hi);
    }
}

// Outlines with at least this many edges are rasterized a stretch of kStretchRows target rows at a time: the
// rasterizer sorts the cells of each row, and with every row of a tall, dense outline at once its cells are
// scattered over far more memory than the caches hold.
constexpr std::size_t kStretchMinEdges = 2048;
// Passes with at least this many edges hand them to the rasterizer in order of x.
constexpr std::size_t kSortedPassEdges = 512;
constexpr std::uint32_t kStretchRows = 32;

}  // namespace

std::optional<Affine> device_transform(const Affine& t) {
    Affine f;
    for (int i = 0; i < 6; ++i) {
        f[i] = static_cast<double>(static_cast<float>(t[i]));
        if (!std::isfinite(f[i])) return std::nullopt;
    }
    return f;
}

std::optional<Drawing> drawing_of(const RasterPath& path, const Affine& t, double width) {
    const auto single = device_transform(t);
    if (!single) return std::nullopt;
    // A transform that is singular in single precision flattens the path to a line or a point, which covers
    // no area at any size: nothing is drawn. (The outline of a huge stroke flattened so is no empty shape for
    // the rasterizer: its edges run along one line out to the pen's width, and their clipping to the raster
    // loses their crossing points there to rounding, which filled whole pages under a diagonal line.)
    const Affine& f = *single;
    if (f[0] * f[3] - f[1] * f[2] == 0.0) return std::nullopt;
    // Rounding moves a coordinate, or an entry of the transform, by at most 2^-24 of itself.
    const double extent = std::max({std::abs(path.left), std::abs(path.right), std::abs(path.top), std::abs(path.bottom)});
    const double linear = std::abs(t[0]) + std::abs(t[1]) + std::abs(t[2]) + std::abs(t[3]);
    const double moved = 0x1p-24 * ((2.0 * extent + std::abs(width)) * linear + std::abs(t[4]) + std::abs(t[5]));
    if (moved <= kSinglePrecisionPx) return Drawing{*single, true};
    return Drawing{t, false};
}

Box device_box(const RasterPath& path, const Affine& t) {
    return device_box(Box{path.left, path.top, path.right, path.bottom}, t);
}

Box device_box(const Box& box, const Affine& t) {
    const double xs[2] = {box.x0, box.x1};
    const double ys[2] = {box.y0, box.y1};
    Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (double x : xs)
        for (double y : ys) {
            const double dx = t[0] * x + t[2] * y + t[4];
            const double dy = t[1] * x + t[3] * y + t[5];
            if (!std::isfinite(dx) || !std::isfinite(dy)) return {NAN, NAN, NAN, NAN};
            b.x0 = std::min(b.x0, dx);
            b.x1 = std::max(b.x1, dx);
            b.y0 = std::min(b.y0, dy);
            b.y1 = std::max(b.y1, dy);
        }
    return b;
}

namespace {

std::string outline_failure(const RasterPath& path) {
    return "not enough memory for the outline of a path of " + std::to_string(path.verbs.size()) + " elements";
}

std::optional<Shape> make_fill_shape(const RasterPath& path, bool evenodd, const Affine& t, double raster_w,
                                     double raster_h) {
    const auto drawing = drawing_of(path, t, 0.0);
    if (!drawing || !box_finite(device_box(path, drawing->t))) return std::nullopt;
    PathSource src(path, drawing->single);
    agg::trans_affine mtx = to_agg(drawing->t);
    agg::conv_transform<PathSource> tr(src, mtx);
    HugeCurveSplitter<decltype(tr)> tamed(tr, agg::trans_affine(), raster_w, raster_h, 1.0);
    agg::conv_curve<decltype(tamed)> curve(tamed);
    Shape shape;
    shape.evenodd = evenodd;
    add_outline(shape, curve);
    index_rows(shape);
    return shape;
}

std::optional<Shape> make_stroke_shape(const RasterPath& path, const RasterStroke& given, const Affine& t,
                                       double raster_w, double raster_h, const DeviceBox& box) {
    const auto drawing = drawing_of(path, t, given.width);
    if (!drawing || !std::isfinite(static_cast<float>(given.width))) return std::nullopt;
    const Affine& dt = drawing->t;
    if (!box_finite(device_box(path, dt))) return std::nullopt;
    RasterStroke st = given;
    if (drawing->single) st.width = static_cast<float>(st.width);
    const StrokeFrame frame = stroke_frame(dt, st);
    if (!frame.drawable) return std::nullopt;
    agg::trans_affine mtx = to_agg(dt);
    PathSource src(path, drawing->single);
    Shape shape;
    shape.coverage = frame.coverage;
    if (frame.device_space) {
        // Conformal transform: stroke the device-space outline of what can reach the box.
        agg::conv_transform<PathSource> tr(src, mtx);
        const double reach = stroke_reach(st, frame.device_width * 0.5);
        HugeCurveSplitter<decltype(tr)> tamed(tr, agg::trans_affine(), raster_w, raster_h, reach,
                                              std::abs(frame.device_width) * 0.5);
        std::vector<ApartLine> apart;
        if (frame.dash.empty()) tamed.take_lines_apart(apart);
        agg::conv_curve<decltype(tamed)> curve(tamed);
        const VertexList v = bound_stroke(collect_vertices(curve), quenlark_core::kIdentity, box, reach, frame.dash);
        VertexListSource vs(v);
        agg::conv_stroke<VertexListSource> stroker(vs);
        configure_stroke(stroker, st, frame.device_width, 1.0);
        add_outline(shape, stroker);
        add_lines_apart(shape, apart, frame.device_width * 0.5, agg::trans_affine(), box);
    } else {
        // Any other transform strokes in the path's own space, so the pen is transformed with it.
        const double stretch = std::abs(mtx.sx) + std::abs(mtx.shy) + std::abs(mtx.shx) + std::abs(mtx.sy);
        const double reach = stroke_reach(st, st.width * 0.5 * stretch);
        // The pen covers at least its half width times the transform's smallest stretch on each side.
        HugeCurveSplitter<PathSource> tamed(src, mtx, raster_w, raster_h, reach,
                                            std::abs(st.width) * 0.5 * least_stretch(mtx));
        std::vector<ApartLine> apart;
        if (frame.dash.empty()) tamed.take_lines_apart(apart);
        agg::conv_curve<decltype(tamed)> curve(tamed);
        curve.approximation_scale(frame.scale);
        const VertexList v = bound_stroke(collect_vertices(curve), dt, box, reach, frame.dash);
        VertexListSource vs(v);
        agg::conv_stroke<VertexListSource> stroker(vs);
        configure_stroke(stroker, st, st.width, frame.scale);
        agg::conv_transform<decltype(stroker)> tr(stroker, mtx);
        add_outline(shape, tr);
        add_lines_apart(shape, apart, st.width * 0.5, mtx, box);
    }
    index_rows(shape);
    return shape;
}

}  // namespace

std::optional<Shape> fill_shape(const RasterPath& path, bool evenodd, const Affine& t, double raster_w,
                                double raster_h) {
    return or_memory_error([&] { return make_fill_shape(path, evenodd, t, raster_w, raster_h); },
                           [&] { return outline_failure(path); });
}

std::optional<Shape> stroke_shape(const RasterPath& path, const RasterStroke& st, const Affine& t, double raster_w,
                                  double raster_h, const DeviceBox& box) {
    return or_memory_error([&] { return make_stroke_shape(path, st, t, raster_w, raster_h, box); },
                           [&] { return outline_failure(path); });
}

struct Canvas::Impl {
    agg::rendering_buffer rbuf;
    PixFmt pixf;
    RendererBase base;
    // The rasterizer's containers free their array before they allocate a larger one, and free it again when
    // they are destroyed after that allocation failed. So no container that already holds memory may grow:
    // every rasterization gets a new rasterizer (whose sort arrays start empty), and the scanline is sized
    // for the whole target width when it is made (no row of cells is wider).
    std::optional<Rasterizer> ras;
    agg::scanline32_p8 sl_packed;

    double dy;
    double width, raster_height;  // the whole raster, in pixels
    BandPlacement place;

    explicit Impl(const Target& t)
        : rbuf(t.data, t.width, t.height, static_cast<int>(t.width) * 4), pixf(rbuf), base(pixf),
          dy(static_cast<double>(t.row_offset)), width(t.width), raster_height(static_cast<double>(t.raster_height)) {
        sl_packed.reset(0, static_cast<int>(t.width));
        // One pixel of slack keeps edges that touch a row boundary.
        place = {dy, dy - 1.0, dy + static_cast<double>(t.height) + 1.0,
                 saturating_cast<int>(dy * kSubpixelScale), t.row_offset,
                 t.row_offset + static_cast<long long>(t.height)};
    }

    Rasterizer& fresh_rasterizer() {
        ras.reset();
        ras.emplace(kCellBlockLimit);
        ras->clip_box(0.0, 0.0, width, raster_height);
        return *ras;
    }

    template <class Renderer>
    void render(const Mask* mask, Renderer& ren) {
        if (mask) {
            agg::rendering_buffer mbuf(const_cast<std::uint8_t*>(mask->data.data()), mask->width, mask->height,
                                       static_cast<int>(mask->width));
            AlphaMask amask(mbuf);
            MaskedScanline sl(amask);
            agg::render_scanlines(*ras, sl, ren);
        } else {
            agg::render_scanlines(*ras, sl_packed, ren);
        }
    }

    void render_solid(PremulColor paint, const Mask* mask) {
        agg::renderer_scanline_aa_solid<RendererBase> ren(base);
        ren.color(to_agg(paint));
        render(mask, ren);
    }

    // Loads a new rasterizer with the shape's edges that can reach the placement's rows, each on its own. The
    // rasterizer would close a polygon back to its last move when its cells are swept, so auto-closing is off.
    Rasterizer& load(const Shape& shape, const BandPlacement& p) {
        Rasterizer& r = fresh_rasterizer();
        r.filling_rule(shape.evenodd ? agg::fill_even_odd : agg::fill_non_zero);
        if (shape.coverage < 1.0) r.gamma(agg::gamma_multiply(shape.coverage));
        r.auto_close(false);
        const ScopedPlacement placed(p);
        std::vector<const OutlineEdge*> pass;
        for (std::size_t run = 0; run < shape.run_rows.size(); ++run) {
            if (shape.run_rows[run].second < p.lo || shape.run_rows[run].first > p.hi) continue;
            const std::size_t end = std::min(shape.edges.size(), (run + 1) * Shape::kRun);
            for (std::size_t i = run * Shape::kRun; i < end; ++i) {
                const OutlineEdge& e = shape.edges[i];
                if ((e.y1 < p.lo && e.y2 < p.lo) || (e.y1 > p.hi && e.y2 > p.hi)) continue;
                pass.push_back(&e);
            }
        }
        // The rasterizer sorts each row's cells by x; handed over from left to right, a dense outline's cells
        // come nearly in order, which its sort takes far faster (the sums per cell, and so the pixels, do not
        // depend on the order).
        if (pass.size() >= kSortedPassEdges)
            std::sort(pass.begin(), pass.end(), [](const OutlineEdge* a, const OutlineEdge* b) {
                return std::min(a->x1, a->x2) < std::min(b->x1, b->x2);
            });
        for (const OutlineEdge* e : pass) {
            r.move_to_d(e->x1, e->y1);
            r.line_to_d(e->x2, e->y2);
        }
        return r;
    }

    // A large shape goes through the rasterizer one stretch of rows at a time: each stretch gets exactly the
    // cells the whole shape gives its rows, and every row's coverage comes from its own cells only, so the
    // pixels are those of one pass.
    void draw(const Shape& shape, PremulColor paint, const Mask* mask) {
        if (shape.edges.empty() || shape.bottom < place.lo || shape.top > place.hi) return;
        if (place.row_hi - place.row_lo <= 2 * static_cast<long long>(kStretchRows) ||
            shape.edges.size() < kStretchMinEdges) {
            load(shape, place);
            render_solid(paint, mask);
            return;
        }
        for (long long row = place.row_lo; row < place.row_hi; row += kStretchRows) {
            BandPlacement stretch = place;
            stretch.row_lo = row;
            stretch.row_hi = std::min(place.row_hi, row + static_cast<long long>(kStretchRows));
            stretch.lo = static_cast<double>(stretch.row_lo) - 1.0;
            stretch.hi = static_cast<double>(stretch.row_hi) + 1.0;
            if (shape.bottom < stretch.lo || shape.top > stretch.hi) continue;
            load(shape, stretch);
            render_solid(paint, mask);
        }
    }
};

Canvas::Canvas(Target target) : target_(target), impl_(std::make_unique<Impl>(target)) {}
Canvas::~Canvas() = default;

void Canvas::fill(const RasterPath& path, PremulColor paint, bool evenodd, const Affine& t, const Mask* mask) {
    if (const auto shape = fill_shape(path, evenodd, t, impl_->width, impl_->raster_height)) draw(*shape, paint, mask);
}

void Canvas::stroke(const RasterPath& path, PremulColor paint, const RasterStroke& st, const Affine& t,
                    const Mask* mask) {
    const DeviceBox rows{0.0, impl_->dy, impl_->width, impl_->dy + static_cast<double>(target_.height)};
    if (const auto shape = stroke_shape(path, st, t, impl_->width, impl_->raster_height, rows)) draw(*shape, paint, mask);
}

void Canvas::draw(const Shape& shape, PremulColor paint, const Mask* mask) {
    or_memory_error([&] { impl_->draw(shape, paint, mask); },
                    [&] { return "not enough memory to rasterize an outline of " + std::to_string(shape.edges.size()) +
                                 " edges"; });
}

bool Canvas::reaches(const Shape& shape) const { return !shape.edges.empty() && reaches_rows(shape.top, shape.bottom); }

bool Canvas::reaches_rows(double top, double bottom) const { return bottom >= impl_->place.lo && top <= impl_->place.hi; }

void Canvas::draw_pixmap(const Pixmap& pm, const Affine& t, float opacity, const Mask* mask, bool target_space) {
    if (pm.width == 0 || pm.height == 0 || pm.data.size() != std::size_t{pm.width} * pm.height * 4) return;
    if (pm.width > 536'870'911u) return;  // a row of width * 4 bytes must fit the rasterizer's int stride
    if (!(opacity > 0.0f)) return;
    const auto dt = device_transform(t);
    if (!dt) return;
    agg::trans_affine mtx = to_agg(*dt);
    // A pixmap in the target's own pixels (a layer) is placed in whole-raster pixels like everything else.
    if (target_space) mtx *= agg::trans_affine_translation(0.0, impl_->dy);
    const double det = mtx.determinant();
    if (!std::isfinite(det) || det == 0.0) return;
    RasterPath rect;
    rect.verbs = {RasterVerb::Move, RasterVerb::Line, RasterVerb::Line, RasterVerb::Line, RasterVerb::Close};
    const float w = static_cast<float>(pm.width), h = static_cast<float>(pm.height);
    rect.coords = {0, 0, w, 0, w, h, 0, h};
    rect.right = w;
    rect.bottom = h;
    if (!box_finite(device_box(rect, {mtx.sx, mtx.shy, mtx.shx, mtx.sy, mtx.tx, mtx.ty}))) return;

    agg::rendering_buffer src_buf(const_cast<std::uint8_t*>(pm.data.data()), pm.width, pm.height,
                                  static_cast<int>(pm.width) * 4);
    PixFmt src_pix(src_buf);
    using Accessor = agg::image_accessor_clone<PixFmt>;
    Accessor accessor(src_pix);
    BandInverse inv{mtx, impl_->dy};
    inv.inv.invert();
    using Interp = agg::span_interpolator_linear<BandInverse>;
    Interp interp(inv);
    agg::span_image_filter_rgba_nn<Accessor, Interp> sg(accessor, interp);
    // Sized for the widest span at once, so that it never grows (see Impl).
    agg::span_allocator<agg::rgba8> sa;
    sa.allocate(target_.width + 3);

    PathSource ps(rect, false);
    agg::conv_transform<PathSource> tr(ps, mtx);
    const ScopedPlacement placed(impl_->place);
    Rasterizer& ras = impl_->fresh_rasterizer();
    ras.filling_rule(agg::fill_non_zero);
    ras.gamma(agg::gamma_multiply(std::min(1.0, static_cast<double>(opacity))));
    ras.add_path(tr);
    agg::renderer_scanline_aa<RendererBase, decltype(sa), decltype(sg)> ren(impl_->base, sa, sg);
    impl_->render(mask, ren);
}

Mask Canvas::make_mask(const RasterPath& path, bool evenodd, const Affine& t) {
    const auto shape = fill_shape(path, evenodd, t, impl_->width, impl_->raster_height);
    return make_mask(shape ? *shape : Shape{});
}

Mask Canvas::make_mask(const Shape& shape) {
    Mask m;
    m.width = target_.width;
    m.height = target_.height;
    or_memory_error([&] { m.data.assign(std::size_t{m.width} * m.height, 0); },
                    [&] { return "cannot allocate a " + std::to_string(m.width) + " x " + std::to_string(m.height) +
                                 " px clip mask"; });
    if (!reaches(shape)) return m;
    or_memory_error(
        [&] {
            impl_->load(shape, impl_->place);
            agg::rendering_buffer mbuf(m.data.data(), m.width, m.height, static_cast<int>(m.width));
            agg::pixfmt_gray8 pix(mbuf);
            agg::renderer_base<agg::pixfmt_gray8> base(pix);
            agg::renderer_scanline_aa_solid<decltype(base)> ren(base);
            ren.color(agg::gray8(255, 255));
            agg::render_scanlines(*impl_->ras, impl_->sl_packed, ren);
        },
        [&] { return "not enough memory to rasterize a clip of " + std::to_string(shape.edges.size()) + " edges"; });
    return m;
}

}  // namespace quenlark::raster

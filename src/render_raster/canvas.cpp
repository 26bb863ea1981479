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

#include "common/numeric.h"
#include "render_raster/huge_curves.h"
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

// The rasterizer's double-precision conversion, saturating instead of overflowing on huge coordinates.
struct SaturatingConv {
    using coord_type = double;
    static double mul_div(double a, double b, double c) { return a * b / c; }
    static int round_sub(double v) {
        const double r = v * agg::poly_subpixel_scale;
        return saturating_cast<int>(r < 0.0 ? r - 0.5 : r + 0.5);
    }
    static int xi(double v) { return round_sub(v); }
    static int yi(double v) { return round_sub(v); }
    static double upscale(double v) { return v; }
    static double downscale(int v) { return v / double(agg::poly_subpixel_scale); }
};

// Edges longer than this (in sub-pixel units across x) are cut in halves before they reach the cell
// rasterizer. Its own split of such edges falls through and rasterizes the whole edge once more, which
// moves edges of long, shallow lines by hundreds of pixels on wide rasters.
constexpr long long kMaxCellEdgeDx = 16384LL << agg::poly_subpixel_shift;

// Cells of the rasterizer moved up by the target's first row, in whole sub-pixel units after rounding.
template <class Outline>
struct ShiftedOutline {
    Outline& outline;
    int shift;
    void line(int x1, int y1, int x2, int y2) {
        const long long dx = static_cast<long long>(x2) - x1;
        if (dx >= kMaxCellEdgeDx || dx <= -kMaxCellEdgeDx) {
            const int cx = static_cast<int>((static_cast<long long>(x1) + x2) >> 1);
            const int cy = static_cast<int>((static_cast<long long>(y1) + y2) >> 1);
            line(x1, y1, cx, cy);
            line(cx, cy, x2, y2);
            return;
        }
        outline.line(x1, sat(y1), x2, sat(y2));
    }
    int sat(int y) const { return saturating_cast<int>(static_cast<double>(y) - shift); }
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
            ShiftedOutline<Outline> shifted{ras, place_.shift};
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

// Reads a RasterPath as an AGG vertex source.
class PathSource {
public:
    explicit PathSource(const RasterPath& p) : p_(p) {}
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
        *x = p_.coords[coord_++];
        *y = p_.coords[coord_++];
        return cmd;
    }
    const RasterPath& p_;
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

}  // namespace

std::optional<Affine> device_transform(const Affine& t) {
    Affine f;
    for (int i = 0; i < 6; ++i) {
        f[i] = static_cast<double>(static_cast<float>(t[i]));
        if (!std::isfinite(f[i])) return std::nullopt;
    }
    return f;
}

Box device_box(const RasterPath& path, const Affine& t) {
    const double xs[2] = {path.left, path.right};
    const double ys[2] = {path.top, path.bottom};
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

struct Canvas::Impl {
    agg::rendering_buffer rbuf;
    PixFmt pixf;
    RendererBase base;
    Rasterizer ras{kCellBlockLimit};
    agg::scanline32_p8 sl_packed;

    double dy;
    double width, raster_height;  // the whole raster, in pixels
    BandPlacement place;

    explicit Impl(const Target& t)
        : rbuf(t.data, t.width, t.height, static_cast<int>(t.width) * 4), pixf(rbuf), base(pixf),
          dy(static_cast<double>(t.row_offset)), width(t.width), raster_height(static_cast<double>(t.raster_height)) {
        ras.clip_box(0.0, 0.0, static_cast<double>(t.width), static_cast<double>(t.raster_height));
        // One pixel of slack keeps edges that touch a row boundary.
        place = {dy, dy - 1.0, dy + static_cast<double>(t.height) + 1.0,
                 saturating_cast<int>(dy * agg::poly_subpixel_scale)};
    }

    template <class Renderer>
    void render(const Mask* mask, Renderer& ren) {
        if (mask) {
            agg::rendering_buffer mbuf(const_cast<std::uint8_t*>(mask->data.data()), mask->width, mask->height,
                                       static_cast<int>(mask->width));
            AlphaMask amask(mbuf);
            MaskedScanline sl(amask);
            agg::render_scanlines(ras, sl, ren);
        } else {
            agg::render_scanlines(ras, sl_packed, ren);
        }
    }

    // Loads the rasterizer with the path's area under t; false (nothing loaded) when the transformed path
    // is not finite.
    bool add_fill(const RasterPath& path, bool evenodd, const Affine& t) {
        const auto dt = device_transform(t);
        if (!dt || !box_finite(device_box(path, *dt))) return false;
        PathSource src(path);
        agg::trans_affine mtx = to_agg(*dt);
        agg::conv_transform<PathSource> tr(src, mtx);
        HugeCurveSplitter<decltype(tr)> tamed(tr, agg::trans_affine(), width, raster_height, 1.0);
        agg::conv_curve<decltype(tamed)> curve(tamed);
        const ScopedPlacement placed(place);
        ras.reset();
        ras.filling_rule(evenodd ? agg::fill_even_odd : agg::fill_non_zero);
        ras.add_path(curve);
        return true;
    }

    void render_solid(PremulColor paint, const Mask* mask) {
        agg::renderer_scanline_aa_solid<RendererBase> ren(base);
        ren.color(to_agg(paint));
        render(mask, ren);
    }
};

Canvas::Canvas(Target target) : target_(target), impl_(std::make_unique<Impl>(target)) {}
Canvas::~Canvas() = default;

void Canvas::fill(const RasterPath& path, PremulColor paint, bool evenodd, const Affine& t, const Mask* mask) {
    if (impl_->add_fill(path, evenodd, t)) impl_->render_solid(paint, mask);
}

void Canvas::stroke(const RasterPath& path, PremulColor paint, const RasterStroke& st, const Affine& t,
                    const Mask* mask) {
    const auto dt = device_transform(t);
    if (!dt || !std::isfinite(st.width)) return;
    const Box box = device_box(path, *dt);
    if (!box_finite(box)) return;
    const StrokeFrame frame = stroke_frame(*dt, st);
    if (!frame.drawable) return;
    const ScopedPlacement placed(impl_->place);
    auto& ras = impl_->ras;
    ras.reset();
    ras.filling_rule(agg::fill_non_zero);
    agg::trans_affine mtx = to_agg(*dt);
    PathSource src(path);
    if (frame.device_space) {
        // Conformal transform: stroke the device-space outline, dropped far outside this target's rows.
        agg::conv_transform<PathSource> tr(src, mtx);
        const double margin = frame.device_width * 2.0 + 4.0;
        HugeCurveSplitter<decltype(tr)> tamed(tr, agg::trans_affine(), impl_->width, impl_->raster_height, margin);
        agg::conv_curve<decltype(tamed)> curve(tamed);
        VertexList v = collect_vertices(curve);
        if (!frame.dash.empty()) v = dash_vertices(v, frame.dash);
        v = cull_to_rows(v, impl_->dy - margin, impl_->dy + static_cast<double>(target_.height) + margin);
        VertexListSource vs(v);
        agg::conv_stroke<VertexListSource> stroker(vs);
        configure_stroke(stroker, st, frame.device_width, 1.0);
        ras.add_path(stroker);
    } else {
        // Any other transform strokes in the path's own space, so the pen is transformed with it.
        const double reach = std::abs(static_cast<double>(st.width)) *
                                 (std::abs(mtx.sx) + std::abs(mtx.shy) + std::abs(mtx.shx) + std::abs(mtx.sy)) * 2.0 + 4.0;
        HugeCurveSplitter<PathSource> tamed(src, mtx, impl_->width, impl_->raster_height, reach);
        agg::conv_curve<decltype(tamed)> curve(tamed);
        curve.approximation_scale(frame.scale);
        VertexList v = collect_vertices(curve);
        if (!frame.dash.empty()) v = dash_vertices(v, frame.dash);
        VertexListSource vs(v);
        agg::conv_stroke<VertexListSource> stroker(vs);
        configure_stroke(stroker, st, st.width, frame.scale);
        agg::conv_transform<decltype(stroker)> tr(stroker, mtx);
        ras.add_path(tr);
    }
    impl_->render_solid(paint, mask);
}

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
    agg::span_allocator<agg::rgba8> sa;

    PathSource ps(rect);
    agg::conv_transform<PathSource> tr(ps, mtx);
    const ScopedPlacement placed(impl_->place);
    auto& ras = impl_->ras;
    ras.reset();
    ras.filling_rule(agg::fill_non_zero);
    ras.gamma(agg::gamma_multiply(std::min(1.0, static_cast<double>(opacity))));
    ras.add_path(tr);
    agg::renderer_scanline_aa<RendererBase, decltype(sa), decltype(sg)> ren(impl_->base, sa, sg);
    impl_->render(mask, ren);
    ras.gamma(agg::gamma_none());
}

Mask Canvas::make_mask(const RasterPath& path, bool evenodd, const Affine& t) {
    Mask m;
    m.width = target_.width;
    m.height = target_.height;
    m.data.assign(std::size_t{m.width} * m.height, 0);
    if (!impl_->add_fill(path, evenodd, t)) return m;
    agg::rendering_buffer mbuf(m.data.data(), m.width, m.height, static_cast<int>(m.width));
    agg::pixfmt_gray8 pix(mbuf);
    agg::renderer_base<agg::pixfmt_gray8> base(pix);
    agg::renderer_scanline_aa_solid<decltype(base)> ren(base);
    ren.color(agg::gray8(255, 255));
    agg::render_scanlines(impl_->ras, impl_->sl_packed, ren);
    return m;
}

}  // namespace quenlark::raster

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

#include "render_raster/stroke_geometry.h"

namespace quenlark::raster {
namespace {

using PixFmt = agg::pixfmt_rgba32_pre;
using RendererBase = agg::renderer_base<PixFmt>;

// Rows of the target that the rasterizer must fill. The rasterizer keeps its clipper private, so the drawing
// calls of a canvas set them for the calling thread around each rasterization.
struct TargetRows {
    double lo = -INFINITY;
    double hi = INFINITY;
};
thread_local TargetRows target_rows;

class ScopedTargetRows {
public:
    ScopedTargetRows(double lo, double hi) : saved_(target_rows) { target_rows = {lo, hi}; }
    ~ScopedTargetRows() { target_rows = saved_; }

private:
    TargetRows saved_;
};

// The rasterizer's double-precision clipper (clip box = the whole raster, so that every band clips alike),
// skipping edges that lie wholly above or below the target's rows: the rasterizer accumulates coverage row by
// row, so such an edge adds nothing to those rows, and a band rasterizes only its own stretch of each path.
class BandClip {
public:
    using conv_type = agg::ras_conv_dbl;
    using coord_type = double;

    void reset_clipping() { inner_.reset_clipping(); }
    void clip_box(double x1, double y1, double x2, double y2) { inner_.clip_box(x1, y1, x2, y2); }
    void move_to(double x, double y) {
        inner_.move_to(x, y);
        y_ = y;
    }
    template <class Outline>
    void line_to(Outline& ras, double x, double y) {
        const TargetRows& rows = target_rows;
        if ((y_ < rows.lo && y < rows.lo) || (y_ > rows.hi && y > rows.hi)) inner_.move_to(x, y);
        else inner_.line_to(ras, x, y);
        y_ = y;
    }

private:
    agg::rasterizer_sl_clip_dbl inner_;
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

// Whole-raster pixels to the target's rows: the matrix first, then the exact shift by a whole number of rows.
struct BandTransform {
    agg::trans_affine m;
    double dy = 0.0;
    void transform(double* x, double* y) const {
        m.transform(x, y);
        *y -= dy;
    }
};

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

template <class Source>
void configure_stroke(agg::conv_stroke<Source>& s, const RasterStroke& st, double width, double approx_scale) {
    s.width(width);
    s.line_cap(cap_of(st.cap));
    s.line_join(join_of(st.join));
    s.miter_limit(st.miter_limit);
    s.approximation_scale(approx_scale);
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

    explicit Impl(const Target& t)
        : rbuf(t.data, t.width, t.height, static_cast<int>(t.width) * 4), pixf(rbuf), base(pixf),
          dy(static_cast<double>(t.row_offset)) {
        ras.clip_box(0.0, -dy, static_cast<double>(t.width), static_cast<double>(t.raster_height) - dy);
    }

    BandTransform band(const Affine& t) const { return {to_agg(t), dy}; }

    // One pixel of slack keeps edges that touch a row boundary.
    ScopedTargetRows rows() const { return ScopedTargetRows(-1.0, static_cast<double>(rbuf.height()) + 1.0); }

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

    void render_solid(PremulColor paint, const Mask* mask) {
        agg::renderer_scanline_aa_solid<RendererBase> ren(base);
        ren.color(to_agg(paint));
        render(mask, ren);
    }
};

Canvas::Canvas(Target target) : target_(target), impl_(std::make_unique<Impl>(target)) {}
Canvas::~Canvas() = default;

void Canvas::fill(const RasterPath& path, PremulColor paint, bool evenodd, const Affine& t, const Mask* mask) {
    const auto dt = device_transform(t);
    if (!dt || !box_finite(device_box(path, *dt))) return;
    PathSource src(path);
    BandTransform mtx = impl_->band(*dt);
    agg::conv_transform<PathSource, BandTransform> tr(src, mtx);
    agg::conv_curve<decltype(tr)> curve(tr);
    const auto rows = impl_->rows();
    auto& ras = impl_->ras;
    ras.reset();
    ras.filling_rule(evenodd ? agg::fill_even_odd : agg::fill_non_zero);
    ras.add_path(curve);
    impl_->render_solid(paint, mask);
}

void Canvas::stroke(const RasterPath& path, PremulColor paint, const RasterStroke& st, const Affine& t,
                    const Mask* mask) {
    const auto dt = device_transform(t);
    if (!dt || !std::isfinite(st.width)) return;
    const Box box = device_box(path, *dt);
    if (!box_finite(box)) return;
    const StrokeFrame frame = stroke_frame(*dt, st);
    if (!frame.drawable) return;
    const auto rows = impl_->rows();
    auto& ras = impl_->ras;
    ras.reset();
    ras.filling_rule(agg::fill_non_zero);
    BandTransform mtx = impl_->band(*dt);
    PathSource src(path);
    if (frame.device_space) {
        // Conformal transform: stroke the device-space outline, dropped far outside this target's rows.
        agg::conv_transform<PathSource, BandTransform> tr(src, mtx);
        agg::conv_curve<decltype(tr)> curve(tr);
        const double margin = frame.device_width * 2.0 + 4.0;
        VertexList v = collect_vertices(curve);
        if (!frame.dash.empty()) v = dash_vertices(v, frame.dash);
        v = cull_to_rows(v, -margin, static_cast<double>(target_.height) + margin);
        VertexListSource vs(v);
        agg::conv_stroke<VertexListSource> stroker(vs);
        configure_stroke(stroker, st, frame.device_width, 1.0);
        ras.add_path(stroker);
    } else {
        // Any other transform strokes in the path's own space, so the pen is transformed with it.
        agg::conv_curve<PathSource> curve(src);
        curve.approximation_scale(frame.scale);
        VertexList v = collect_vertices(curve);
        if (!frame.dash.empty()) v = dash_vertices(v, frame.dash);
        VertexListSource vs(v);
        agg::conv_stroke<VertexListSource> stroker(vs);
        configure_stroke(stroker, st, st.width, frame.scale);
        agg::conv_transform<decltype(stroker), BandTransform> tr(stroker, mtx);
        ras.add_path(tr);
    }
    impl_->render_solid(paint, mask);
}

void Canvas::draw_pixmap(const Pixmap& pm, const Affine& t, float opacity, const Mask* mask, bool target_space) {
    if (pm.width == 0 || pm.height == 0 || pm.data.size() != std::size_t{pm.width} * pm.height * 4) return;
    if (!(opacity > 0.0f)) return;
    const auto dt = device_transform(t);
    if (!dt) return;
    agg::trans_affine mtx = to_agg(*dt);
    const double det = mtx.determinant();
    if (!std::isfinite(det) || det == 0.0) return;
    RasterPath rect;
    rect.verbs = {RasterVerb::Move, RasterVerb::Line, RasterVerb::Line, RasterVerb::Line, RasterVerb::Close};
    const float w = static_cast<float>(pm.width), h = static_cast<float>(pm.height);
    rect.coords = {0, 0, w, 0, w, h, 0, h};
    rect.right = w;
    rect.bottom = h;
    if (!box_finite(device_box(rect, *dt))) return;

    agg::rendering_buffer src_buf(const_cast<std::uint8_t*>(pm.data.data()), pm.width, pm.height,
                                  static_cast<int>(pm.width) * 4);
    PixFmt src_pix(src_buf);
    using Accessor = agg::image_accessor_clone<PixFmt>;
    Accessor accessor(src_pix);
    const double dy = target_space ? 0.0 : impl_->dy;
    BandInverse inv{mtx, dy};
    inv.inv.invert();
    using Interp = agg::span_interpolator_linear<BandInverse>;
    Interp interp(inv);
    agg::span_image_filter_rgba_nn<Accessor, Interp> sg(accessor, interp);
    agg::span_allocator<agg::rgba8> sa;

    PathSource ps(rect);
    BandTransform fwd{mtx, dy};
    agg::conv_transform<PathSource, BandTransform> tr(ps, fwd);
    const auto rows = impl_->rows();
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
    const auto dt = device_transform(t);
    if (!dt || !box_finite(device_box(path, *dt))) return m;
    agg::rendering_buffer mbuf(m.data.data(), m.width, m.height, static_cast<int>(m.width));
    agg::pixfmt_gray8 pix(mbuf);
    agg::renderer_base<agg::pixfmt_gray8> base(pix);
    agg::renderer_scanline_aa_solid<decltype(base)> ren(base);
    ren.color(agg::gray8(255, 255));
    PathSource src(path);
    BandTransform mtx = impl_->band(*dt);
    agg::conv_transform<PathSource, BandTransform> tr(src, mtx);
    agg::conv_curve<decltype(tr)> curve(tr);
    const auto rows = impl_->rows();
    auto& ras = impl_->ras;
    ras.reset();
    ras.filling_rule(evenodd ? agg::fill_even_odd : agg::fill_non_zero);
    ras.add_path(curve);
    agg::render_scanlines(ras, impl_->sl_packed, ren);
    return m;
}

}  // namespace quenlark::raster

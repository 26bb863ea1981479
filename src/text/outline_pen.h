// A glyph's outline drawn into any pen that takes outline points in font units through
// move_to/line_to/quad_to/cubic_to/close, through HarfBuzz's draw callbacks (one immutable callback table per
// pen type).
#pragma once

#include <hb.h>

#include <exception>

namespace quenlark_text {

namespace detail {

// A pen and the first exception it threw. HarfBuzz is C++ built without exceptions: an exception thrown by
// a pen (an allocation that failed) must not unwind through its frames, which would skip its cleanup and
// leak or leave its state half made. The callbacks catch it, ignore the rest of the outline, and
// draw_glyph throws it again once HarfBuzz has returned.
template <class Pen>
struct GuardedPen {
    Pen& pen;
    std::exception_ptr error;

    template <class Step>
    static void run(void* data, Step&& step) {
        auto* g = static_cast<GuardedPen*>(data);
        if (g->error) return;
        try {
            step(g->pen);
        } catch (...) {
            g->error = std::current_exception();
        }
    }
};

template <class Pen>
hb_draw_funcs_t* pen_draw_funcs() {
    using G = GuardedPen<Pen>;
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                G::run(d, [&](Pen& p) { p.move_to(x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                G::run(d, [&](Pen& p) { p.line_to(x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                G::run(d, [&](Pen& p) { p.quad_to(cx, cy, x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
               float y, void*) { G::run(d, [&](Pen& p) { p.cubic_to(c1x, c1y, c2x, c2y, x, y); }); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { G::run(d, [](Pen& p) { p.close(); }); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace detail

// Draws the outline of `glyph` into `pen`; what the pen throws is thrown here, after HarfBuzz has returned.
template <class Pen>
void draw_glyph(hb_font_t* font, hb_codepoint_t glyph, Pen& pen) {
    detail::GuardedPen<Pen> guarded{pen, nullptr};
    hb_font_get_glyph_shape(font, glyph, detail::pen_draw_funcs<Pen>(), &guarded);
    if (guarded.error) std::rethrow_exception(guarded.error);
}

}  // namespace quenlark_text

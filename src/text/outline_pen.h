// Glyph outlines delivered by HarfBuzz to any pen that takes points in font units through
// move_to/line_to/quad_to/cubic_to/close. One immutable callback table per pen type.
#pragma once

#include <hb.h>

#include <exception>

namespace quenlark_text {

namespace detail {

// A pen's calls from inside HarfBuzz. An exception (a failed allocation) must not unwind through HarfBuzz's
// frames, which would skip its clean-up: the first one is kept, the remaining calls are ignored, and
// draw_glyph rethrows it once HarfBuzz has returned.
template <class Pen>
struct PenCalls {
    Pen* pen;
    std::exception_ptr failure;

    template <class Call>
    static void run(void* d, Call&& call) noexcept {
        auto* self = static_cast<PenCalls*>(d);
        if (self->failure) return;
        try {
            call(*self->pen);
        } catch (...) {
            self->failure = std::current_exception();
        }
    }
};

template <class Pen>
hb_draw_funcs_t* pen_draw_funcs() {
    using Calls = PenCalls<Pen>;
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                Calls::run(d, [&](Pen& p) { p.move_to(x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
                Calls::run(d, [&](Pen& p) { p.line_to(x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
                Calls::run(d, [&](Pen& p) { p.quad_to(cx, cy, x, y); });
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            f,
            [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
               float y, void*) { Calls::run(d, [&](Pen& p) { p.cubic_to(c1x, c1y, c2x, c2y, x, y); }); },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            f, [](hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) { Calls::run(d, [](Pen& p) { p.close(); }); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace detail

// Draws the outline of `glyph` into `pen`; an exception thrown by the pen reaches the caller after HarfBuzz
// has finished.
template <class Pen>
void draw_glyph(hb_font_t* font, hb_codepoint_t glyph, Pen& pen) {
    detail::PenCalls<Pen> calls{&pen, nullptr};
    hb_font_get_glyph_shape(font, glyph, detail::pen_draw_funcs<Pen>(), &calls);
    if (calls.failure) std::rethrow_exception(calls.failure);
}

}  // namespace quenlark_text

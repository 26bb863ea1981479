#include "math/box.h"

namespace quenlark_math::layout {

BezierPath translate_path(const BezierPath& path, double dx, double dy) {
    BezierPath out;
    out.elements.reserve(path.elements.size());
    for (auto e : path.elements) {
        const int n = e.verb == quenlark_core::PathVerb::ClosePath  ? 0
                      : e.verb == quenlark_core::PathVerb::QuadTo  ? 2
                      : e.verb == quenlark_core::PathVerb::CurveTo ? 3
                                                                   : 1;
        for (int i = 0; i < n; ++i) {
            e.pts[i].x += dx;
            e.pts[i].y += dy;
        }
        out.elements.push_back(e);
    }
    return out;
}

void place(std::vector<Draw>& dst, std::vector<Draw>&& src, float dx, float dy) {
    // A box placed at its parent's origin hands its list over whole, so that a chain of scripts, each the
    // base of the next, stays linear. Adding a zero would change no coordinate but turn -0 into +0, and
    // every draw is later moved by the call's origin, which does the same to it.
    if (dx == 0.0f && dy == 0.0f && dst.empty()) {
        dst = std::move(src);
        src.clear();
        return;
    }
    // No exact reserve here: a list appends its atoms one at a time, and growing the capacity to the exact
    // size on every append would copy the whole draw list each time. A path keeps its points: only its
    // offset moves, so a sign nested at every level of a deep formula is not copied at every level.
    for (auto& d : src) {
        if (auto* g = std::get_if<DrawGlyphs>(&d)) {
            g->dx = dx + g->dx;
            g->dy = dy + g->dy;
        } else if (auto* f = std::get_if<DrawFill>(&d)) {
            f->offset = {double{dx} + f->offset.x, double{dy} + f->offset.y};
        } else {
            auto& s = std::get<DrawStroke>(d);
            s.offset = {double{dx} + s.offset.x, double{dy} + s.offset.y};
        }
        dst.push_back(std::move(d));
    }
    src.clear();
}

void Hbuild::append(Layout&& box, float x) {
    place(layout_.draws, std::move(box.draws), x, 0.0f);
    layout_.italic = box.italic;
    layout_.ascent = max_ignoring_nan(layout_.ascent, box.ascent);
    layout_.depth = max_ignoring_nan(layout_.depth, box.depth);
    if (!first_captured_) {
        layout_.first = box.first;
        first_captured_ = true;
    }
    layout_.last = box.last;
}

Layout Hbuild::finish(float width) && {
    layout_.width = width;
    return std::move(layout_);
}

BezierPath rect_path(float x0, float y0, float x1, float y1) {
    BezierPath p;
    p.move_to({double{x0}, double{y0}});
    p.line_to({double{x1}, double{y0}});
    p.line_to({double{x1}, double{y1}});
    p.line_to({double{x0}, double{y1}});
    p.close();
    return p;
}

}  // namespace quenlark_math::layout

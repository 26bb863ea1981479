#include "math/box.h"

#include <algorithm>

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

namespace {

// Lists of no more draws than this, holding no box placed whole, are moved draw by draw: that costs no more
// than a box would, and keeps the draws of short formulas where they are.
constexpr std::size_t kDrawsMovedOneByOne = 8;

void move_by(Draw& d, float dx, float dy) {
    if (auto* g = std::get_if<DrawGlyphs>(&d)) {
        g->dx = dx + g->dx;
        g->dy = dy + g->dy;
    } else if (auto* f = std::get_if<DrawFill>(&d)) {
        f->offset = {double{dx} + f->offset.x, double{dy} + f->offset.y};
    } else if (auto* s = std::get_if<DrawStroke>(&d)) {
        s->offset = {double{dx} + s->offset.x, double{dy} + s->offset.y};
    }
}

}  // namespace

void place(std::vector<Draw>& dst, std::vector<Draw>&& src, float dx, float dy) {
    // A box placed at its parent's origin hands its list over whole, so that a chain of scripts, each the
    // base of the next, stays linear. Adding a zero would change no coordinate but turn -0 into +0, and
    // every draw is later moved by the call's origin, which does the same to it.
    if (dx == 0.0f && dy == 0.0f && dst.empty()) {
        dst = std::move(src);
        src.clear();
        return;
    }
    const auto is_box = [](const Draw& d) { return std::holds_alternative<DrawBox>(d); };
    const bool whole = src.size() > kDrawsMovedOneByOne || std::any_of(src.begin(), src.end(), is_box);
    if (whole) {
        auto& box = std::get<DrawBox>(dst.emplace_back(std::in_place_type<DrawBox>));
        box.draws = std::move(src);
        box.dx = dx;
        box.dy = dy;
        src.clear();
        return;
    }
    // No exact reserve here: a list appends its atoms one at a time, and growing the capacity to the exact
    // size on every append would copy the whole draw list each time. A path keeps its points: only its
    // offset moves.
    for (auto& d : src) {
        move_by(d, dx, dy);
        dst.push_back(std::move(d));
    }
    src.clear();
}

std::vector<Draw> flatten(std::vector<Draw>&& draws) {
    struct Open {
        std::vector<Draw>* list;
        std::size_t next;
        float dx, dy;
    };
    std::vector<Draw> out;
    std::vector<Open> open{{&draws, 0, 0.0f, 0.0f}};  // the outermost list is not moved
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.list->size()) {
            open.pop_back();
            continue;
        }
        Draw& d = (*top.list)[top.next++];
        if (auto* box = std::get_if<DrawBox>(&d)) {
            open.push_back({&box->draws, 0, box->dx, box->dy});
            continue;
        }
        for (std::size_t k = open.size(); k-- > 1;) move_by(d, open[k].dx, open[k].dy);
        out.push_back(std::move(d));
    }
    return out;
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

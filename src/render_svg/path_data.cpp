/*
 * Writes a path's elements as SVG path data. Each verb becomes its absolute command letter
 * followed by its points, each coordinate printed with three decimals and followed by a space. A
 * close becomes "Z ". Every element therefore ends in a space, and the final one is trimmed.
 */
#include "render_svg/path_data.h"

#include "render_svg/svg_format.h"

namespace quenlark::svg {

namespace {

// Writes only the first `count` points of e, so quadratic and cubic elements must hold at least
// two or three points. Every number, including the last, is followed by a space.
void append_points(std::string& out, char command, const quenlark_core::PathElement& e, int count) {
    out += command;
    for (int k = 0; k < count; ++k) {
        append_f3(out, e.pts[k].x);
        out += ' ';
        append_f3(out, e.pts[k].y);
        out += ' ';
    }
}

}  // namespace

void append_path_data(std::string& out, const quenlark_core::BezierPath& path) {
    using quenlark_core::PathVerb;
    const std::size_t start = out.size();
    for (const auto& e : path.elements) {
        switch (e.verb) {
            case PathVerb::MoveTo: append_points(out, 'M', e, 1); break;
            case PathVerb::LineTo: append_points(out, 'L', e, 1); break;
            case PathVerb::QuadTo: append_points(out, 'Q', e, 2); break;
            case PathVerb::CurveTo: append_points(out, 'C', e, 3); break;
            case PathVerb::ClosePath: out += "Z "; break;
        }
    }
    // Comparing against `start` removes only text this call added, so an empty path leaves the
    // caller's string untouched.
    if (out.size() > start) out.pop_back();  // the separator after the last element
}

std::string path_data(const quenlark_core::BezierPath& path) {
    std::string out;
    append_path_data(out, path);
    return out;
}

}  // namespace quenlark::svg

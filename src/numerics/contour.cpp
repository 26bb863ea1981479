#include "numerics/contour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "numerics/grid_check.h"

namespace quenlark::numerics {

namespace {

using quenlark_core::Point;

constexpr std::uint32_t kNoSegment = std::numeric_limits<std::uint32_t>::max();

// The marching-squares segments of one level, in the order of their cells. Each has two points, each on a
// grid edge, and for each point the other segment that touches the same edge, or kNoSegment (an edge lies
// between two cells, so at most two segments touch it). The links are kept apart from the points: the
// walks chase the links from segment to segment, and they are a fifth of the size.
struct Segments {
    std::vector<std::array<Point, 2>> points;
    std::vector<std::array<std::uint32_t, 2>> next;

    std::size_t size() const { return points.size(); }
    void clear() {
        points.clear();
        next.clear();
    }
    std::uint32_t add(Point first, Point second) {
        const auto segment = static_cast<std::uint32_t>(points.size());
        if (segment == kNoSegment) throw InternalError("contour_lines: too many segments");
        points.push_back({first, second});
        next.push_back({kNoSegment, kNoSegment});
        return segment;
    }
};

enum class Side { Top, Right, Bottom, Left };

// Per-point state for one level: bit 0 "inside" (value >= level), bit 1 "not finite".
constexpr std::uint8_t kInside = 1;
constexpr std::uint8_t kNotFinite = 2;

// One grid cell for one level: its position and its corners.
struct Cell {
    std::uint64_t r, c;
    double tl, tr, br, bl;
    double level;

    // Where the level crosses the edge from a to b; an edge whose ends are equal is never crossed, so the
    // value there only has to be harmless.
    double t(double a, double b) const {
        const double d = b - a;
        return d == 0.0 ? 0.5 : (level - a) / d;
    }

    Point crossing(Side s) const {
        const double x = static_cast<double>(c), y = static_cast<double>(r);
        switch (s) {
            case Side::Top: return {x + t(tl, tr), y};
            case Side::Right: return {x + 1.0, y + t(tr, br)};
            case Side::Bottom: return {x + t(bl, br), y + 1.0};
            case Side::Left: return {x, y + t(tl, bl)};
        }
        return {};
    }

};

// Calls add(from, to) for each segment of a cell with case code 8 TL + 4 TR + 2 BR + 1 BL (corners
// inside set), in order.
template <class Add>
void cell_segments(const Cell& cell, unsigned code, Add&& add) {
    using enum Side;
    switch (code) {
        case 1: case 14: add(Bottom, Left); break;
        case 2: case 13: add(Right, Bottom); break;
        case 3: case 12: add(Right, Left); break;
        case 4: case 11: add(Top, Right); break;
        case 6: case 9: add(Top, Bottom); break;
        case 7: case 8: add(Top, Left); break;
        case 5:
        case 10: {
            // Saddle: the two inside corners are joined through the cell when its centre is inside.
            const bool centre_inside = (cell.tl + cell.tr + cell.br + cell.bl) * 0.25 >= cell.level;
            const bool cut_tl_br = (code == 5) == centre_inside;  // segments cutting off TL and BR
            if (cut_tl_br) {
                add(Left, Top);
                add(Right, Bottom);
            } else {
                add(Top, Right);
                add(Bottom, Left);
            }
            break;
        }
        default: break;  // 0 and 15: all outside or all inside
    }
}

std::vector<std::uint8_t> not_finite_flags(std::span<const double> grid) {
    std::vector<std::uint8_t> flags(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) flags[i] = std::isfinite(grid[i]) ? 0 : kNotFinite;
    return flags;
}

// A segment's point on an edge: the segment and which of its two points.
struct EdgeEnd {
    std::uint32_t segment = kNoSegment;
    std::uint8_t end = 0;
};

// Marching squares over the cells, row by row, linking each segment to the one that shares an edge with
// it. A cell's top edge is the bottom edge of the cell above, its left edge the right edge of the cell
// before it, both met earlier; so the ends on bottom edges are kept for the next row, and the end on the
// right edge for the next cell.
void find_segments(std::span<const double> grid, std::span<const std::uint8_t> not_finite, std::uint32_t w,
                   std::uint32_t h, double level, std::vector<std::uint8_t>& state, Segments& segs) {
    for (std::size_t i = 0; i < grid.size(); ++i) state[i] = (grid[i] >= level ? kInside : 0) | not_finite[i];
    std::vector<EdgeEnd> above(w - 1), below(w - 1);  // ends on the bottom edges of the row above, this row
    auto link = [&](std::uint32_t segment, std::uint8_t end, EdgeEnd other) {
        if (other.segment == kNoSegment) return;
        segs.next[segment][end] = other.segment;
        segs.next[other.segment][other.end] = segment;
    };
    for (std::uint64_t r = 0; r + 1 < h; ++r) {
        std::swap(above, below);
        std::fill(below.begin(), below.end(), EdgeEnd{});
        const std::uint8_t* top = state.data() + r * w;
        const std::uint8_t* bottom = top + w;
        EdgeEnd left;  // the end on the right edge of the cell before
        for (std::uint64_t c = 0; c + 1 < w; ++c) {
            EdgeEnd right;
            const unsigned stl = top[c], str = top[c + 1], sbr = bottom[c + 1], sbl = bottom[c];
            const unsigned code = stl << 3 | str << 2 | sbr << 1 | sbl;
            if (!((stl | str | sbr | sbl) & kNotFinite) && code != 0 && code != 15) {
                const double* row = grid.data() + r * w;
                const Cell cell{r, c, row[c], row[c + 1], row[w + c + 1], row[w + c], level};
                cell_segments(cell, code, [&](Side from, Side to) {
                    const std::uint32_t segment = segs.add(cell.crossing(from), cell.crossing(to));
                    const Side sides[2] = {from, to};
                    for (std::uint8_t end = 0; end < 2; ++end) {
                        switch (sides[end]) {
                            case Side::Top: link(segment, end, above[c]); break;
                            case Side::Left: link(segment, end, left); break;
                            case Side::Bottom: below[c] = {segment, end}; break;
                            case Side::Right: right = {segment, end}; break;
                        }
                    }
                });
            }
            left = right;
        }
    }
}

// Follows the segments from `start`, entered through the edge of its point `entry`, from edge to shared
// edge. The walk closes when it comes back to the edge it entered by: the segment it reaches there is
// `start` itself.
ContourLine walk_polyline(std::size_t level_index, std::uint32_t start, std::uint8_t entry, const Segments& segs,
                          std::vector<std::uint8_t>& visited) {
    ContourLine line{level_index, false, {}};
    line.points.push_back(segs.points[start][entry]);
    std::uint32_t current = start;
    std::uint8_t entered = entry;
    for (;;) {
        visited[current] = 1;
        const std::uint8_t exit = 1 - entered;
        const std::uint32_t next = segs.next[current][exit];
        if (next == start) {
            line.closed = true;
            return line;
        }
        line.points.push_back(segs.points[current][exit]);
        if (next == kNoSegment || visited[next]) return line;
        entered = segs.next[next][0] == current ? 0 : 1;
        current = next;
    }
}

// Open chains first (walks started at an edge that only one segment touches), then the closed loops.
void stitch_polylines(std::size_t level_index, const Segments& segs, std::vector<ContourLine>& out) {
    std::vector<std::uint8_t> visited(segs.size(), 0);
    for (std::uint32_t i = 0; i < segs.size(); ++i) {
        if (visited[i]) continue;
        if (segs.next[i][0] == kNoSegment)
            out.push_back(walk_polyline(level_index, i, 0, segs, visited));
        else if (segs.next[i][1] == kNoSegment)
            out.push_back(walk_polyline(level_index, i, 1, segs, visited));
    }
    for (std::uint32_t i = 0; i < segs.size(); ++i)
        if (!visited[i]) out.push_back(walk_polyline(level_index, i, 0, segs, visited));
}

}  // namespace

std::vector<ContourLine> contour_lines(std::span<const double> values, std::uint32_t w, std::uint32_t h,
                                       std::span<const double> levels) {
    check_grid(values.size(), w, h, "contour_lines");
    std::vector<ContourLine> out;
    if (w < 2 || h < 2 || levels.empty()) return out;

    const std::span<const double> grid = values.first(std::size_t{w} * h);
    const std::vector<std::uint8_t> not_finite = not_finite_flags(grid);
    std::vector<std::uint8_t> state(grid.size());
    Segments segs;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        segs.clear();
        find_segments(grid, not_finite, w, h, levels[k], state, segs);
        stitch_polylines(k, segs, out);
    }
    return out;
}

}  // namespace quenlark::numerics

#include "numerics/contour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/errors.h"
#include "numerics/grid_check.h"

namespace quenlark::numerics {

namespace {

using quenlark_core::Point;

constexpr std::uint32_t kNoSegment = std::numeric_limits<std::uint32_t>::max();

// One marching-squares segment and the grid edges its two points lie on.
struct IsoSeg {
    Point p1;
    Point p2;
    std::uint64_t e1;
    std::uint64_t e2;
};

enum class Side { Top, Right, Bottom, Left };

// Per-point state for one level: bit 0 "inside" (value >= level), bit 1 "not finite".
constexpr std::uint8_t kInside = 1;
constexpr std::uint8_t kNotFinite = 2;

// One grid cell for one level: its corners and the keys of its edges.
struct Cell {
    std::uint64_t r, c, w;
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

    // Horizontal edge from (r, c) to (r, c + 1): 2 (r w + c); vertical edge from (r, c) to (r + 1, c): that + 1.
    std::uint64_t key(Side s) const {
        switch (s) {
            case Side::Top: return 2 * (r * w + c);
            case Side::Right: return 2 * (r * w + c + 1) + 1;
            case Side::Bottom: return 2 * ((r + 1) * w + c);
            case Side::Left: return 2 * (r * w + c) + 1;
        }
        return 0;
    }

    IsoSeg segment(Side from, Side to) const { return {crossing(from), crossing(to), key(from), key(to)}; }
};

// Appends the segments of a cell with case code 8 TL + 4 TR + 2 BR + 1 BL (corners inside set).
void append_cell_segments(const Cell& cell, unsigned code, std::vector<IsoSeg>& segs) {
    using enum Side;
    switch (code) {
        case 1: case 14: segs.push_back(cell.segment(Bottom, Left)); break;
        case 2: case 13: segs.push_back(cell.segment(Right, Bottom)); break;
        case 3: case 12: segs.push_back(cell.segment(Right, Left)); break;
        case 4: case 11: segs.push_back(cell.segment(Top, Right)); break;
        case 6: case 9: segs.push_back(cell.segment(Top, Bottom)); break;
        case 7: case 8: segs.push_back(cell.segment(Top, Left)); break;
        case 5:
        case 10: {
            // Saddle: the two inside corners are joined through the cell when its centre is inside.
            const bool centre_inside = (cell.tl + cell.tr + cell.br + cell.bl) * 0.25 >= cell.level;
            const bool cut_tl_br = (code == 5) == centre_inside;  // segments cutting off TL and BR
            if (cut_tl_br) {
                segs.push_back(cell.segment(Left, Top));
                segs.push_back(cell.segment(Right, Bottom));
            } else {
                segs.push_back(cell.segment(Top, Right));
                segs.push_back(cell.segment(Bottom, Left));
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

// Marching squares over the cells, row by row.
void find_segments(std::span<const double> grid, std::span<const std::uint8_t> not_finite, std::uint32_t w,
                   std::uint32_t h, double level, std::vector<std::uint8_t>& state, std::vector<IsoSeg>& segs) {
    for (std::size_t i = 0; i < grid.size(); ++i) state[i] = (grid[i] >= level ? kInside : 0) | not_finite[i];
    for (std::uint64_t r = 0; r + 1 < h; ++r) {
        const std::uint8_t* top = state.data() + r * w;
        const std::uint8_t* bottom = top + w;
        for (std::uint64_t c = 0; c + 1 < w; ++c) {
            const unsigned stl = top[c], str = top[c + 1], sbr = bottom[c + 1], sbl = bottom[c];
            if ((stl | str | sbr | sbl) & kNotFinite) continue;
            const unsigned code = stl << 3 | str << 2 | sbr << 1 | sbl;
            if (code == 0 || code == 15) continue;
            const double* row = grid.data() + r * w;
            const Cell cell{r, c, w, row[c], row[c + 1], row[w + c + 1], row[w + c], level};
            append_cell_segments(cell, code, segs);
        }
    }
}

// Grid-edge key to the (at most two) segments touching that edge, in the order they were entered.
// Open addressing with linear probing; nothing depends on the layout of the table.
class EdgeMap {
public:
    struct Slots {
        std::uint32_t first = kNoSegment;
        std::uint32_t second = kNoSegment;
    };

    explicit EdgeMap(std::size_t entries) {
        const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * entries, 16));
        shift_ = 64 - std::countr_zero(capacity);
        mask_ = capacity - 1;
        table_.assign(capacity, Entry{});
    }

    void add(std::uint64_t key, std::uint32_t segment) {
        Entry& e = table_[slot_of(key)];
        e.key = key;
        if (e.slots.first == kNoSegment)
            e.slots.first = segment;
        else
            e.slots.second = segment;
    }

    // The segments of an edge; both slots empty for an edge no segment touches.
    const Slots& at(std::uint64_t key) const { return table_[slot_of(key)].slots; }

private:
    static constexpr std::uint64_t kEmptyKey = std::numeric_limits<std::uint64_t>::max();
    struct Entry {
        std::uint64_t key = kEmptyKey;
        Slots slots;
    };

    // The slot holding key, or the empty slot where it belongs.
    std::size_t slot_of(std::uint64_t key) const {
        std::size_t i = (key * 0x9E3779B97F4A7C15ull) >> shift_;
        while (table_[i].key != key && table_[i].key != kEmptyKey) i = (i + 1) & mask_;
        return i;
    }

    std::vector<Entry> table_;
    int shift_ = 0;
    std::size_t mask_ = 0;
};

// Follows the segments from `start`, entered through `entry`, from edge to shared edge.
ContourLine walk_polyline(std::size_t level_index, std::uint32_t start, std::uint64_t entry,
                          const std::vector<IsoSeg>& segs, const EdgeMap& edges, std::vector<std::uint8_t>& visited) {
    ContourLine line{level_index, false, {}};
    line.points.push_back(segs[start].e1 == entry ? segs[start].p1 : segs[start].p2);
    std::uint32_t current = start;
    std::uint64_t entered = entry;
    for (;;) {
        visited[current] = 1;
        const IsoSeg& seg = segs[current];
        const bool exit_is_first = seg.e1 != entered;
        const std::uint64_t exit = exit_is_first ? seg.e1 : seg.e2;
        if (exit == entry) {
            line.closed = true;
            return line;
        }
        line.points.push_back(exit_is_first ? seg.p1 : seg.p2);
        const EdgeMap::Slots& next = edges.at(exit);
        if (next.first != kNoSegment && !visited[next.first])
            current = next.first;
        else if (next.second != kNoSegment && !visited[next.second])
            current = next.second;
        else
            return line;
        entered = exit;
    }
}

// Open chains first (walks started at an edge that only one segment touches), then the closed loops.
void stitch_polylines(std::size_t level_index, const std::vector<IsoSeg>& segs, std::vector<ContourLine>& out) {
    // Segment indices are 32-bit; a grid this dense would have exhausted memory long before.
    if (segs.size() >= kNoSegment) throw InternalError("contour_lines: too many segments");
    EdgeMap edges(2 * segs.size());
    for (std::uint32_t i = 0; i < segs.size(); ++i) {
        edges.add(segs[i].e1, i);
        edges.add(segs[i].e2, i);
    }
    std::vector<std::uint8_t> visited(segs.size(), 0);
    for (std::uint32_t i = 0; i < segs.size(); ++i) {
        if (visited[i]) continue;
        if (edges.at(segs[i].e1).second == kNoSegment)
            out.push_back(walk_polyline(level_index, i, segs[i].e1, segs, edges, visited));
        else if (edges.at(segs[i].e2).second == kNoSegment)
            out.push_back(walk_polyline(level_index, i, segs[i].e2, segs, edges, visited));
    }
    for (std::uint32_t i = 0; i < segs.size(); ++i)
        if (!visited[i]) out.push_back(walk_polyline(level_index, i, segs[i].e1, segs, edges, visited));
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
    std::vector<IsoSeg> segs;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        segs.clear();
        find_segments(grid, not_finite, w, h, levels[k], state, segs);
        stitch_polylines(k, segs, out);
    }
    return out;
}

}  // namespace quenlark::numerics

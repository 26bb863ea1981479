/*
 * Lays out a figure in one pass. The inner area is the figure less the outer margin, and the grid
 * area is that less the suptitle band above and the legend strip at the right. tracks splits the
 * grid area into column and row tracks. Each axes gets its cell from a clamped span or from one
 * grid cell, and solve_axes carves the title, label, tick and colorbar bands out of that cell
 * around the plot. The allocation check runs before any vector is sized.
 */
#include "layout/solve.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/alloc_limit.h"

namespace quenlark_layout::solve {

namespace {

// NaN taken as 0, then clamped to at least 0.
double non_negative(double v) { return (std::isnan(v) || v < 0.0) ? 0.0 : v; }

bool usable_ratios(const std::optional<std::vector<double>>& ratios, std::uint32_t n) {
    if (!ratios || ratios->size() != n) return false;
    return std::all_of(ratios->begin(), ratios->end(), [](double r) { return std::isfinite(r) && r > 0.0; });
}

// Axes solved without spans: every cell of the grid, row by row.
std::uint64_t grid_axes_count(const FigureSpec& spec) {
    return static_cast<std::uint64_t>(spec.nrows) * spec.ncols;
}

std::uint64_t axes_count(const FigureSpec& spec) { return spec.spans ? spec.spans->size() : grid_axes_count(spec); }

// Refuses, before anything is allocated, a grid whose tracks and axes records would exceed the limit.
void check_allocation(const FigureSpec& spec) {
    // Counted in double, so huge counts cannot overflow. There is at least one row track and one
    // column track, each holding a size and an offset. For example, 3 rows by 4 columns gives 7
    // tracks, or 112 bytes, plus 12 axes records.
    const double track_count = std::max<double>(spec.nrows, 1.0) + std::max<double>(spec.ncols, 1.0);
    const double axes = static_cast<double>(axes_count(spec));
    const double bytes = track_count * 2.0 * sizeof(double) + axes * sizeof(AxesLayout);
    quenlark::check_alloc_limit("solve_layout",
                                std::to_string(spec.nrows) + " rows by " + std::to_string(spec.ncols) +
                                    " columns with " + std::to_string(axes_count(spec)) + " axes",
                                bytes, "reduce the number of rows or columns");
}

// First and last track of a span along one direction, clamped into the `count` tracks (64-bit, no wrap).
struct TrackRange {
    std::uint32_t first;
    std::uint32_t last;
};

// For example, count 4, start 6 and length 3 give first 3 after clamping and end min(6, 4) = 4, so
// the range is track 3 alone. A count of 0 acts as one track, as in tracks(), and a length of 0
// acts as one.
TrackRange clamp_span(std::uint32_t start, std::uint32_t length, std::uint32_t count) {
    const std::uint64_t limit = std::max<std::uint32_t>(count, 1);
    const std::uint64_t first = std::min<std::uint64_t>(start, limit - 1);
    const std::uint64_t end = std::min<std::uint64_t>(first + std::max<std::uint32_t>(length, 1), limit);
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end - 1)};
}

struct Placement {
    TrackRange rows;
    TrackRange cols;
    CellBands bands;
};

CellBands bands_at(const FigureSpec& spec, std::uint64_t index) {
    // An axes without a matching entry in cells gets all-zero bands.
    return index < spec.cells.size() ? spec.cells[index] : CellBands{};
}

AxesLayout solve_axes(const FigureSpec& spec, const Tracks& rows, const Tracks& cols, const Placement& at) {
    const double m = spec.outer_margin;
    const CellBands& b = at.bands;
    const std::uint32_t r0 = at.rows.first, r1 = at.rows.last;
    const std::uint32_t c0 = at.cols.first, c1 = at.cols.last;

    const double x0 = m + cols.offset[c0];
    // Row offsets start at the grid's top, which lies below the suptitle band.
    const double y0 = (m + spec.suptitle_h) + rows.offset[r0];
    // The width runs from the start of the first track to the end of the last, so a span also
    // covers the gaps between its tracks.
    const double w = non_negative((cols.offset[c1] + cols.size[c1]) - cols.offset[c0]);
    const double h = non_negative((rows.offset[r1] + rows.size[r1]) - rows.offset[r0]);

    const double pt = b.title_h + y0;
    const double ph = non_negative(((y0 + h) - b.xlabel_h - b.x_tick_h - b.cbar_h) - pt);
    const double tick_shortfall = b.y_tick_min_w - b.y_tick_w;
    // The y tick room grows to y_tick_min_w when y_tick_w is smaller. For example, ylabel_w 12,
    // y_tick_w 10 and y_tick_min_w 25 put the plot's left edge at x0 + 12 + 10 + 15 = x0 + 37.
    const double pl = (std::isnan(tick_shortfall) ? 0.0 : std::max(tick_shortfall, 0.0)) +
                      (b.y_tick_w + (b.ylabel_w + x0));
    const double pw = non_negative((((x0 + w) - b.cbar_w) - b.right_w) - pl);
    const double pb = pt + ph;

    AxesLayout out;
    out.cell = {x0, y0, w, h};
    out.plot = {pl, pt, pw, ph};
    out.title = {x0, y0, w, b.title_h};
    out.xlabel = {pl, b.x_tick_h + pb, pw, b.xlabel_h};
    out.ylabel = {x0, y0, b.ylabel_w, h};
    out.x_tick = {pl, pb, pw, b.x_tick_h};
    out.y_tick = {b.ylabel_w + x0, pt, b.y_tick_w, ph};
    // A positive cbar_h puts a horizontal colorbar under the x label band, as wide as the plot.
    // Otherwise the colorbar is the cbar_w strip at the cell's right edge, at full cell height.
    if (b.cbar_h > 0.0)
        out.cbar = {pl, b.xlabel_h + (b.x_tick_h + pb), pw, b.cbar_h};
    else
        out.cbar = {(x0 + w) - b.cbar_w, y0, b.cbar_w, h};
    return out;
}

}  // namespace

Tracks tracks(std::uint32_t n, const std::optional<std::vector<double>>& ratios, double total, double gap) {
    n = std::max<std::uint32_t>(n, 1);
    // n tracks have n - 1 gaps between them. For example, n 3, total 100 and gap 5 leave 90,
    // giving three sizes of 30 at offsets 0, 35 and 70.
    const double avail = non_negative(total - gap * static_cast<double>(n - 1));
    const bool use_ratios = usable_ratios(ratios, n);
    const auto ratio = [&](std::uint32_t i) { return use_ratios ? (*ratios)[i] : 1.0; };
    double sum = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) sum += ratio(i);

    Tracks t;
    t.size.resize(n);
    t.offset.resize(n);
    double offset = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
        t.size[i] = avail * ratio(i) / sum;
        t.offset[i] = offset;
        offset = offset + (gap + t.size[i]);
    }
    return t;
}

Layout solve_layout(const FigureSpec& spec) {
    check_allocation(spec);
    const double m = spec.outer_margin;
    const double wi = non_negative(spec.width - 2.0 * m);
    const double hi = non_negative(spec.height - 2.0 * m);
    const double gw = non_negative(wi - spec.legend_w);
    const double gh = non_negative(hi - spec.suptitle_h);
    const Tracks cols = tracks(spec.ncols, spec.width_ratios, gw, spec.wspace);
    const Tracks rows = tracks(spec.nrows, spec.height_ratios, gh, spec.hspace);

    Layout out;
    out.suptitle = {m, m, wi, spec.suptitle_h};
    // The legend fills the right legend_w of the inner area below the suptitle, as tall as the
    // grid.
    out.legend = {(m + wi) - spec.legend_w, m + spec.suptitle_h, spec.legend_w, gh};
    out.axes.reserve(axes_count(spec));
    if (spec.spans) {
        // With spans, the i-th span takes the i-th entry of cells, and no grid cell is laid out on
        // its own.
        for (std::size_t i = 0; i < spec.spans->size(); ++i) {
            const Span& s = (*spec.spans)[i];
            const Placement at{clamp_span(s.row, s.rowspan, spec.nrows), clamp_span(s.col, s.colspan, spec.ncols),
                               bands_at(spec, i)};
            out.axes.push_back(solve_axes(spec, rows, cols, at));
        }
        return out;
    }
    // Grid cells take their bands in row-major order, cells[r * ncols + c]. A grid with 0 rows or
    // 0 columns yields no axes, even though tracks() still makes one track.
    for (std::uint32_t r = 0; r < spec.nrows; ++r) {
        for (std::uint32_t c = 0; c < spec.ncols; ++c) {
            const Placement at{{r, r}, {c, c}, bands_at(spec, static_cast<std::uint64_t>(r) * spec.ncols + c)};
            out.axes.push_back(solve_axes(spec, rows, cols, at));
        }
    }
    return out;
}

}  // namespace quenlark_layout::solve

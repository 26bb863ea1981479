// One-pass grid layout of a figure: tracks for rows and columns, then every rectangle of every axes.
// Coordinates are points, origin at the figure's top left, y growing downward.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quenlark_layout::solve {

// Top-left corner and size.
struct Rect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// The band sizes around one axes' plot, in this order.
struct CellBands {
    double title_h = 0.0;       // title band at the top of the cell
    double xlabel_h = 0.0;      // x label band below the x tick band
    double ylabel_w = 0.0;      // y label band at the left of the cell
    double x_tick_h = 0.0;      // x tick band directly below the plot
    double y_tick_w = 0.0;      // y tick band right of the y label band
    double cbar_w = 0.0;        // strip at the right edge of the cell (vertical colorbar)
    double cbar_h = 0.0;        // band below the x label band; when positive the colorbar is horizontal
    double y_tick_min_w = 0.0;  // least room between the y label band and the plot
    double right_w = 0.0;       // room between the plot and the cbar_w strip

    static CellBands from_array(const std::array<double, 9>& v) {
        return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    }
};

// Cells covered by one axes: first row and column, and how many of each (0 counts as 1).
struct Span {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::uint32_t rowspan = 1;
    std::uint32_t colspan = 1;
};

struct FigureSpec {
    double width = 0.0;
    double height = 0.0;
    std::uint32_t nrows = 0;
    std::uint32_t ncols = 0;
    std::vector<CellBands> cells;
    double outer_margin = 5.0;
    double hspace = 0.0;
    double wspace = 0.0;
    double suptitle_h = 0.0;
    double legend_w = 0.0;
    std::optional<std::vector<Span>> spans;
    std::optional<std::vector<double>> width_ratios;
    std::optional<std::vector<double>> height_ratios;
};

struct AxesLayout {
    Rect cell, plot, title, xlabel, ylabel, x_tick, y_tick, cbar;
};

struct Layout {
    Rect suptitle;
    Rect legend;
    std::vector<AxesLayout> axes;
};

// Sizes and offsets (from the grid origin) of the rows or the columns.
struct Tracks {
    std::vector<double> size;
    std::vector<double> offset;
};

// n tracks (at least 1) sharing `total` less the gaps between them, in proportion to `ratios` when those
// are usable (exactly n finite positive values), else equally.
Tracks tracks(std::uint32_t n, const std::optional<std::vector<double>>& ratios, double total, double gap);

// Solves the whole figure. A grid whose tracks and axes would need more than 4e9 bytes raises
// quenlark::MemoryError.
Layout solve_layout(const FigureSpec& spec);

}  // namespace quenlark_layout::solve

// Matrix-like environments between "begin" and "end": a grid of cells centred on the math axis, fenced by
// the environment's name.
#include <algorithm>

#include "math/box.h"
#include "math/engine.h"
#include "math/utf32.h"

namespace quenlark_math::layout {
namespace {

struct Fence {
    char32_t left;
    char32_t right;
    bool left_aligned;
};

// Cells are left-aligned only for "cases", which has a left brace alone. Any other name gets '.'
// on both sides, which means no fence.
Fence fence_of(std::u32string_view name) {
    if (name == U"pmatrix") return {U'(', U')', false};
    if (name == U"bmatrix") return {U'[', U']', false};
    if (name == U"Bmatrix") return {U'{', U'}', false};
    if (name == U"vmatrix") return {U'|', U'|', false};
    if (name == U"Vmatrix") return {0x2016, 0x2016, false};
    if (name == U"cases") return {U'{', U'.', true};
    return {U'.', U'.', false};
}

struct CellRange {
    std::size_t start, end;
};

}  // namespace

// Runs after "\begin": it reads the name, finds the matching \end, splits the body into rows and
// cells, and lays out each cell. The cells form a grid centred on the axis, which is then fenced.
// Parsing resumes after the \end's argument, or at `end` when no \end matches.
std::pair<Item, std::size_t> Engine::parse_environment(std::size_t next, std::size_t end, FontStyle style,
                                                       std::uint32_t level, bool display, float size) {
    end = std::min(end, chars_.size());
    const ArgRange name_arg = read_arg(next, end);
    const Fence fence = fence_of(range_text(name_arg.start, name_arg.end));

    // The matching "end": nested pairs are skipped, names are not compared.
    const std::size_t body_start = name_arg.next;
    std::size_t body_end = end;
    std::size_t resume = end;
    std::size_t nesting = 0;
    for (std::size_t p = body_start; p < end;) {
        if (chars_[p] != U'\\') {
            ++p;
            continue;
        }
        const CommandName cmd = read_command(p);
        if (cmd.name == "begin") {
            ++nesting;
            // A nested \begin's name argument is skipped whole; the body after it is still scanned
            // for \begin and \end.
            p = read_arg(cmd.next, end).next;
        } else if (cmd.name == "end") {
            const ArgRange arg = read_arg(cmd.next, end);
            if (nesting == 0) {
                body_end = p;
                resume = arg.next;
                break;
            }
            --nesting;
            p = arg.next;
        } else {
            p = cmd.next;
        }
    }

    // Rows split at depth-0 "&" and "\\"; other commands are skipped whole.
    std::vector<std::vector<CellRange>> rows;
    std::vector<CellRange> row;
    std::size_t cell_start = body_start;
    std::ptrdiff_t depth = 0;  // signed: a stray "}" leaves the rest of the body below depth 0
    for (std::size_t p = body_start; p < body_end;) {
        const char32_t c = chars_[p];
        if (c == U'{') {
            ++depth;
            ++p;
        } else if (c == U'}') {
            --depth;
            ++p;
        } else if (c == U'&' && depth == 0) {
            row.push_back({cell_start, p});
            cell_start = ++p;
        } else if (c == U'\\') {
            const CommandName cmd = read_command(p);
            // A row break is the command whose name is a single backslash; inside braces it stays
            // part of the cell.
            if (cmd.name == "\\" && depth == 0) {
                row.push_back({cell_start, p});
                rows.push_back(std::move(row));
                row.clear();
                cell_start = cmd.next;
            }
            p = cmd.next;
        } else {
            ++p;
        }
    }
    const std::u32string_view rest = range_text(cell_start, body_end);
    const bool blank = std::all_of(rest.begin(), rest.end(), is_math_space);
    // A tail of only spaces after the last row break, with no cell pending, is dropped, so
    // "a&b\\c\\" gives rows [a, b] and [c] and no empty third row.
    if (!(blank && row.empty())) {
        row.push_back({cell_start, std::max(cell_start, body_end)});
        rows.push_back(std::move(row));
    }

    std::vector<std::vector<Layout>> cells;
    std::size_t columns = 0;
    for (const auto& r : rows) {
        std::vector<Layout> laid;
        for (const auto& cell : r) laid.push_back(parse_range(cell.start, cell.end, style, level, display, size));
        // Rows may have different lengths; a shorter row leaves its trailing columns empty. Each
        // row holds at least one cell, so columns is at least 1 here.
        columns = std::max(columns, laid.size());
        cells.push_back(std::move(laid));
    }

    Layout grid;
    if (!cells.empty()) {
        std::vector<float> col_width(columns, 0.0f);
        std::vector<float> row_ascent(cells.size(), 0.0f);
        std::vector<float> row_depth(cells.size(), 0.0f);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            for (std::size_t j = 0; j < cells[i].size(); ++j) {
                col_width[j] = max_ignoring_nan(col_width[j], cells[i][j].width);
                row_ascent[i] = max_ignoring_nan(row_ascent[i], cells[i][j].ascent);
                row_depth[i] = max_ignoring_nan(row_depth[i], cells[i][j].depth);
            }
        }
        const float a = axis_height(size);
        const float side = 0.16f * size;
        const float col_gap = 0.6f * size;
        const float row_gap = 0.35f * size;
        float ascents = 0.0f;
        float depths = 0.0f;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            ascents = ascents + row_ascent[i];
            depths = depths + row_depth[i];
        }
        // h is half the stack's full height, so the grid spans a + h above the baseline. For
        // example, two rows of ascent 8 and depth 3 at size 10 give h = (16 + 6 + 3.5) / 2 =
        // 12.75. Then top = -15.25 in y-down coordinates, and the first baseline is -7.25.
        const float h = (ascents + depths + row_gap * static_cast<float>(cells.size() - 1)) / 2.0f;
        float top = -a - h;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const float baseline = top + row_ascent[i];
            float x = side;
            for (std::size_t j = 0; j < cells[i].size(); ++j) {
                Layout& cell = cells[i][j];
                // Cells are centred in their column unless the fence asks for left alignment.
                const float cx = fence.left_aligned ? x : x + (col_width[j] - cell.width) / 2.0f;
                place(grid.draws, std::move(cell.draws), cx, baseline);
                x = x + (col_width[j] + col_gap);
            }
            // The next row begins below this row's depth plus the row gap.
            top = baseline + row_depth[i] + row_gap;
        }
        float widths = 0.0f;
        for (const float w : col_width) widths = widths + w;
        // The width is the side padding on both ends, the column widths, and a gap between each
        // pair of neighbouring columns.
        grid.width = 2.0f * side + widths + col_gap * static_cast<float>(columns - 1);
        grid.ascent = a + h;
        grid.depth = max_ignoring_nan(0.0f, h - a);
    }

    Item item;
    item.cls = AtomClass::Inner;
    // make_delim is only called when at least one side has a fence; a plain grid keeps its own
    // box.
    item.layout = (fence.left != U'.' || fence.right != U'.') ? make_delim(std::move(grid), fence.left, size, fence.right)
                                                              : std::move(grid);
    return {std::move(item), resume};
}

}  // namespace quenlark_math::layout

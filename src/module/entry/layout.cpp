// solve_layout: the grid layout of a figure, returned as a read-only Layout.
#include "layout/solve.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/layout_classes.h"
#include "module/entry/layout_span.h"

namespace {

using namespace quenlark::binding;
using quenlark_layout::solve::CellBands;
using quenlark_layout::solve::FigureSpec;
using quenlark_layout::solve::Span;

// Exposes solve_layout as a module function. It reads the figure size, grid shape, per-cell band
// arrays, optional spacing, spans and ratios into a FigureSpec, runs the layout solver on it, and
// wraps the result in a new Layout object. kSolveLayout gives the parameter names and text
// defaults in the same order as the indices the lambda reads, so the two must change together.
// kReg registers the function under that signature during static initialisation.
const Signature kSolveLayout{"solve_layout",
                             {{"width"},
                              {"height"},
                              {"nrows"},
                              {"ncols"},
                              {"cells"},
                              {"outer_margin", "5.0"},
                              {"hspace", "0.0"},
                              {"wspace", "0.0"},
                              {"suptitle_h", "0.0"},
                              {"legend_w", "0.0"},
                              {"spans", "None"},
                              {"width_ratios", "None"},
                              {"height_ratios", "None"}}};

PyObject* solve_layout(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kSolveLayout, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        FigureSpec spec;
        spec.width = a.get<double>(0);
        spec.height = a.get<double>(1);
        spec.nrows = a.get<std::uint32_t>(2);
        spec.ncols = a.get<std::uint32_t>(3);
        // Each cell arrives as nine doubles and becomes one CellBands through
        // CellBands::from_array; the number of cells is not compared with nrows times ncols here.
        for (const auto& bands : a.get<std::vector<std::array<double, 9>>>(4))
            spec.cells.push_back(CellBands::from_array(bands));
        // These fallbacks repeat the text defaults in kSolveLayout (5.0 for outer_margin, 0.0 for
        // the spacings and band sizes), so a change to one needs the same change to the other.
        spec.outer_margin = a.get_or<double>(5, 5.0);
        spec.hspace = a.get_or<double>(6, 0.0);
        spec.wspace = a.get_or<double>(7, 0.0);
        spec.suptitle_h = a.get_or<double>(8, 0.0);
        spec.legend_w = a.get_or<double>(9, 0.0);
        // Spans and ratios are read as std::optional, so the signature default None can pass
        // through as an empty value.
        spec.spans = a.get<std::optional<std::vector<Span>>>(10);
        spec.width_ratios = a.get<std::optional<std::vector<double>>>(11);
        spec.height_ratios = a.get<std::optional<std::vector<double>>>(12);
        // The spec is solved and the result is moved into a heap-owned Layout object;
        // new_layout_object throws PyErrorSet if the object cannot be made.
        return quenlark::entry::new_layout_object(quenlark_layout::solve::solve_layout(spec));
    });
}

[[maybe_unused]] const Registration kReg = register_function(
    kSolveLayout, solve_layout,
    "Lay out a grid of axes in a figure: cell, plot, title, label, tick and colorbar rectangles per axes, plus "
    "the suptitle and legend areas.");

}  // namespace

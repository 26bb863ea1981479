// Module functions binning and smoothing data: histogram, hist2d, hexbin, gaussian_kde. Each converts its
// arguments, computes with the interpreter lock released and builds its result after taking it back.
#include "module/binding/args.h"
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/py_values.h"
#include "numerics/hexbin.h"
#include "numerics/histogram.h"
#include "numerics/kde.h"

namespace {

using namespace quenlark::binding;
namespace numerics = quenlark::numerics;

const Signature kHistogram{"histogram", {{"values"}, {"bins"}, {"range", "None"}, {"density", "False"}}};

PyObject* histogram(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kHistogram, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto values = a.get<F64Data>(0);
        const auto bins = a.get<std::uint32_t>(1);
        const auto range = a.get<std::optional<std::array<double, 2>>>(2);
        const bool density = a.get_or<bool>(3, false);
        const numerics::Histogram h =
            without_gil([&] { return numerics::histogram(values.values(), bins, range, density); });
        // Returns (edges, counts) as two float lists; counts are Python floats even when density
        // is false.
        return tuple_of(float_list(h.edges), float_list(h.counts)).release();
    });
}

const Signature kHist2d{"hist2d", {{"xs"}, {"ys"}, {"nx"}, {"ny"}, {"xlo"}, {"xhi"}, {"ylo"}, {"yhi"}}};

PyObject* hist2d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kHist2d, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto xs = a.get<F64Data>(0);
        const auto ys = a.get<F64Data>(1);
        const auto nx = a.get<std::uint32_t>(2);
        const auto ny = a.get<std::uint32_t>(3);
        // The bounds are passed to hist2d unchanged; nothing here checks that xlo < xhi or ylo <
        // yhi.
        const double xlo = a.get<double>(4), xhi = a.get<double>(5);
        const double ylo = a.get<double>(6), yhi = a.get<double>(7);
        const std::vector<double> cells =
            without_gil([&] { return numerics::hist2d(xs.values(), ys.values(), nx, ny, xlo, xhi, ylo, yhi); });
        // The counts are returned as one flat list rather than nested rows.
        return float_list(cells).release();
    });
}

const Signature kHexbin{"hexbin", {{"xs"}, {"ys"}, {"gridsize"}, {"xlo"}, {"xhi"}, {"ylo"}, {"yhi"}}};

PyObject* hexbin(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kHexbin, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto xs = a.get<F64Data>(0);
        const auto ys = a.get<F64Data>(1);
        const auto gridsize = a.get<std::uint32_t>(2);
        const double xlo = a.get<double>(3), xhi = a.get<double>(4);
        const double ylo = a.get<double>(5), yhi = a.get<double>(6);
        const numerics::Hexbin hb =
            without_gil([&] { return numerics::hexbin(xs.values(), ys.values(), gridsize, xlo, xhi, ylo, yhi); });
        // owned throws if the list cannot be created; each slot then takes, by stealing, a (x, y,
        // count) tuple of three floats.
        PyRef cells = owned(PyList_New(static_cast<Py_ssize_t>(hb.cells.size())));
        for (std::size_t i = 0; i < hb.cells.size(); ++i) {
            const numerics::HexCell& c = hb.cells[i];
            PyList_SET_ITEM(cells.get(), static_cast<Py_ssize_t>(i),
                            tuple_of(float_value(c.x), float_value(c.y), float_value(c.count)).release());
        }
        // cells is moved in, so the tuple takes over the list's only reference; sx and sy follow
        // it as floats.
        return tuple_of(std::move(cells), float_value(hb.sx), float_value(hb.sy)).release();
    });
}

const Signature kGaussianKde{"gaussian_kde", {{"samples"}, {"grid"}, {"bandwidth"}}};

PyObject* gaussian_kde(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kGaussianKde, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // Unlike the F64Data inputs of the other functions, samples and grid are converted into
        // std::vector<double> copies.
        const auto samples = a.get<std::vector<double>>(0);
        const auto grid = a.get<std::vector<double>>(1);
        const double bandwidth = a.get<double>(2);
        const std::vector<double> density =
            without_gil([&] { return numerics::gaussian_kde(samples, grid, bandwidth); });
        return float_list(density).release();
    });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_function(kHistogram, histogram,
                      "Count values into equal-width bins; returns (edges, counts), counts as densities on request."),
    register_function(kHist2d, hist2d, "Count point pairs into nx x ny cells; returns the counts row by row."),
    register_function(kHexbin, hexbin,
                      "Count point pairs into a hexagonal grid; returns ([(x, y, count), ...], sx, sy)."),
    register_function(kGaussianKde, gaussian_kde,
                      "Gaussian kernel density of the samples at the grid points (Scott's rule when bandwidth <= 0)."),
};

}  // namespace

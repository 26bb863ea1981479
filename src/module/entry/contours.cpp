// Module functions of contour plots: contour_lines and contourf_image. Both compute, grid check included,
// with the interpreter lock released and raise only after taking it back.
#include <algorithm>
#include <cmath>

#include "module/binding/args.h"
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/py_values.h"
#include "numerics/contour.h"
#include "numerics/contourf.h"

namespace {

using namespace quenlark::binding;
namespace numerics = quenlark::numerics;

// Python floats of grid coordinates. Every crossing point lies on a grid line, so one of its coordinates is
// a whole number: those floats are made once per call and shared (floats are immutable), which spares half
// of the allocations of a result that may hold a million of them.
class GridFloats {
public:
    explicit GridFloats(std::uint64_t largest) : whole_(std::min<std::uint64_t>(largest, kMaxShared) + 1) {}

    PyObject* get(double v) {
        if (v >= 0.0 && !std::signbit(v) && v < static_cast<double>(whole_.size())) {
            const auto k = static_cast<std::size_t>(v);
            if (static_cast<double>(k) == v) {
                PyRef& f = whole_[k];
                if (!f) f = PyRef::steal(check(PyFloat_FromDouble(v)));
                return Py_NewRef(f.get());
            }
        }
        return check(PyFloat_FromDouble(v));
    }

private:
    static constexpr std::uint64_t kMaxShared = std::uint64_t{1} << 16;
    std::vector<PyRef> whole_;
};

// The (x, y) tuples of a line. A tuple of two floats can be in no reference cycle, so it is left out of the
// garbage collector's lists at once (the collector itself would untrack it at its first pass).
PyRef point_list(const std::vector<quenlark_core::Point>& points, GridFloats& floats) {
    PyRef list = owned(PyList_New(static_cast<Py_ssize_t>(points.size())));
    for (std::size_t i = 0; i < points.size(); ++i) {
        PyRef xy = owned(PyTuple_New(2));
        PyTuple_SET_ITEM(xy.get(), 0, floats.get(points[i].x));
        PyTuple_SET_ITEM(xy.get(), 1, floats.get(points[i].y));
        PyObject_GC_UnTrack(xy.get());
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), xy.release());
    }
    return list;
}

const Signature kContourLines{"contour_lines", {{"values"}, {"w"}, {"h"}, {"levels"}}};

PyObject* contour_lines(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kContourLines, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto values = a.get<F64Data>(0);
        const auto w = a.get<std::uint32_t>(1);
        const auto h = a.get<std::uint32_t>(2);
        const auto levels = a.get<F64Data>(3);
        const std::vector<numerics::ContourLine> lines =
            without_gil([&] { return numerics::contour_lines(values.values(), w, h, levels.values()); });
        GridFloats floats(std::max(w, h));
        PyRef out = owned(PyList_New(static_cast<Py_ssize_t>(lines.size())));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            PyRef index = owned(PyLong_FromSize_t(lines[i].level_index));
            PyRef closed = PyRef::borrow(lines[i].closed ? Py_True : Py_False);
            PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                            tuple_of(std::move(index), std::move(closed), point_list(lines[i].points, floats)).release());
        }
        return out.release();
    });
}

const Signature kContourfImage{"contourf_image", {{"values"}, {"w"}, {"h"}, {"edges"}, {"band_lut"}, {"upsample"}}};

PyObject* contourf_image(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kContourfImage, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto values = a.get<F64Data>(0);
        const auto w = a.get<std::uint32_t>(1);
        const auto h = a.get<std::uint32_t>(2);
        const auto edges = a.get<F64Data>(3);
        const auto band_lut = a.get<ByteList>(4);
        const auto upsample = a.get<std::uint32_t>(5);
        const numerics::BandImage img = without_gil(
            [&] { return numerics::contourf_image(values.values(), w, h, edges.values(), band_lut.bytes, upsample); });
        PyRef pixels = owned(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(img.rgba.data()),
                                                       static_cast<Py_ssize_t>(img.rgba.size())));
        return tuple_of(std::move(pixels), owned(PyLong_FromUnsignedLongLong(img.width)),
                        owned(PyLong_FromUnsignedLongLong(img.height)))
            .release();
    });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_function(kContourLines, contour_lines,
                      "Contour lines of a w x h grid for each level; returns [(level_index, closed, [(x, y), ...]), "
                      "...] in grid coordinates."),
    register_function(kContourfImage, contourf_image,
                      "Filled contours as an RGBA raster upsampled from the grid; returns (pixels, width, height)."),
};

}  // namespace

// Module functions of contour plots: contour_lines and contourf_image. Both compute, grid check included,
// with the interpreter lock released and raise only after taking it back.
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

PyRef point_list(const std::vector<quenlark_core::Point>& points) {
    PyRef list = owned(PyList_New(static_cast<Py_ssize_t>(points.size())));
    for (std::size_t i = 0; i < points.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                        tuple_of(float_value(points[i].x), float_value(points[i].y)).release());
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
        PyRef out = owned(PyList_New(static_cast<Py_ssize_t>(lines.size())));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            PyRef index = owned(PyLong_FromSize_t(lines[i].level_index));
            PyRef closed = PyRef::borrow(lines[i].closed ? Py_True : Py_False);
            PyList_SET_ITEM(out.get(), static_cast<Py_ssize_t>(i),
                            tuple_of(std::move(index), std::move(closed), point_list(lines[i].points)).release());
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

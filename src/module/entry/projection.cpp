// Module functions of 3D axes: project3d and cube_screen_bbox. They run with the interpreter lock held.
#include "module/binding/args.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/py_values.h"
#include "numerics/projection.h"

namespace {

using namespace quenlark::binding;
namespace numerics = quenlark::numerics;

// Adds two module functions for 3D axes. project3d maps data-space vertices to device x, device y
// and depth, through a camera given by elevation, azimuth and a ProjectionFrame. cube_screen_bbox
// gives the screen bounding box of the unit cube under such a camera. Both compute while holding
// the interpreter lock and return tuples.
const Signature kProject3d{"project3d",
                           {{"xs"},
                            {"ys"},
                            {"zs"},
                            {"elev"},
                            {"azim"},
                            {"xmin"},
                            {"xspan"},
                            {"ymin"},
                            {"yspan"},
                            {"zmin"},
                            {"zspan"},
                            {"ccx"},
                            {"ccy"},
                            {"scx"},
                            {"scy"},
                            {"scale"}}};

PyObject* project3d(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kProject3d, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto xs = a.get<F64Data>(0);
        const auto ys = a.get<F64Data>(1);
        const auto zs = a.get<F64Data>(2);
        const double elev = a.get<double>(3), azim = a.get<double>(4);
        // Value-initialisation with {} zeroes every frame member before the loop fills the listed
        // ones.
        numerics::ProjectionFrame f{};
        // The pointers list the frame fields in the same order as signature parameters 5 to 15, so
        // one loop can fill them all. For example, i = 0 reads xmin from index 5 and i = 10 reads
        // scale from index 15; reordering either list breaks this mapping.
        double* const fields[] = {&f.xmin, &f.xspan, &f.ymin, &f.yspan, &f.zmin, &f.zspan,
                                  &f.ccx,  &f.ccy,   &f.scx,  &f.scy,  &f.scale};
        for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = a.get<double>(5 + i);
        const numerics::Projected p = numerics::project3d(xs.values(), ys.values(), zs.values(), elev, azim, f);
        // Returns three float lists, one each for x, y and depth.
        return tuple_of(float_list(p.x), float_list(p.y), float_list(p.depth)).release();
    });
}

const Signature kCubeScreenBbox{"cube_screen_bbox", {{"elev"}, {"azim"}}};

PyObject* cube_screen_bbox(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kCubeScreenBbox, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const double elev = a.get<double>(0), azim = a.get<double>(1);
        // The four entries of box become the result tuple in the same order, index 0 first.
        const auto box = numerics::cube_screen_bbox(elev, azim);
        return tuple_of(float_value(box[0]), float_value(box[1]), float_value(box[2]), float_value(box[3]))
            .release();
    });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_function(kProject3d, project3d,
                      "Project data-space vertices through the orthographic camera; returns (device_x, device_y, "
                      "depth)."),
    register_function(kCubeScreenBbox, cube_screen_bbox,
                      "Screen bounding box (min_x, max_x, min_y, max_y) of the unit cube under the camera."),
};

}  // namespace

// Scene methods: add_band_xform, add_line_xform.
#include "data/data_paths.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/device_map_args.h"

namespace {

using namespace quenlark::binding;
using quenlark::data::DeviceMap;
using quenlark::data::SceneBuilder;
using quenlark_core::Color;
using quenlark_core::Node;

// The lambda reads parameters by position: seq 0, lo 1, hi 2, ax to by 3 to 6, fill_color 7,
// swap_axes 8, x_scale 9, y_scale 10. Reordering this list means renumbering every get below.
const Signature kAddBand{"add_band_xform",
                         {{"seq"},
                          {"lo"},
                          {"hi"},
                          {"ax"},
                          {"bx"},
                          {"ay"},
                          {"by"},
                          {"fill_color"},
                          {"swap_axes", "False"},
                          {"x_scale", "\"linear\""},
                          {"y_scale", "\"linear\""}},
                         "Scene"};

PyObject* add_band_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Borrow::Exclusive is passed, so the builder `b` is borrowed exclusively for this append.
    return scene_method(kAddBand, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const auto seq = a.get<F64Data>(0);
        const auto lo = a.get<F64Data>(1);
        const auto hi = a.get<F64Data>(2);
        // affine_args reads indices 3 to 6 and leaves the scales to scale_args.
        DeviceMap map = affine_args(a, 3);
        const auto fill = a.get<Color>(7);
        const bool swap_axes = a.get_or<bool>(8, false);
        // This sets map.sx and map.sy from indices 9 and 10 on top of the affine part read
        // earlier.
        scale_args(a, 9, map);
        auto node = quenlark::data::make_band_node(seq.values(), lo.values(), hi.values(), map, fill, swap_axes);
        // When make_band_node gives nothing, no node is appended, but the call still returns None
        // without error.
        if (node) b.push_node(Node{std::move(*node)});
        return none();
    });
}

// The positions are: xs 0, ys 1, ax to by 2 to 5, stroke_color 6, stroke_width 7, dash 8, cap 9,
// join 10, simplify 11, simplify_threshold 12, x_scale 13, y_scale 14.
const Signature kAddLine{"add_line_xform",
                         {{"xs"},
                          {"ys"},
                          {"ax"},
                          {"bx"},
                          {"ay"},
                          {"by"},
                          {"stroke_color"},
                          {"stroke_width", "1.0"},
                          {"dash", "None"},
                          {"cap", "\"round\""},
                          {"join", "\"round\""},
                          {"simplify", "True"},
                          {"simplify_threshold", "0.1"},
                          {"x_scale", "\"linear\""},
                          {"y_scale", "\"linear\""}},
                         "Scene"};

PyObject* add_line_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kAddLine, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const auto xs = a.get<F64Data>(0);
        const auto ys = a.get<F64Data>(1);
        DeviceMap map = affine_args(a, 2);
        const auto color = a.get<Color>(6);
        const double width = a.get_or<double>(7, 1.0);
        // A None dash leaves the optional empty; otherwise the list is read as F32 values.
        const auto dash = a.get<std::optional<std::vector<F32>>>(8);
        const std::string cap = a.get_or<std::string>(9, "round");
        const std::string join = a.get_or<std::string>(10, "round");
        quenlark::data::LineOptions options;
        options.simplify = a.get_or<bool>(11, true);
        options.simplify_threshold = a.get_or<double>(12, 0.1);
        scale_args(a, 13, map);
        std::optional<std::vector<float>> dash_values;
        // The values are copied into a plain float vector because make_stroke takes an optional
        // vector of float. When the optional is empty, dash_values stays empty.
        if (dash) dash_values = std::vector<float>(dash->begin(), dash->end());
        options.stroke = quenlark::data::make_stroke(width, color, dash_values, cap, join);
        // Unlike add_band_xform, a line node is always appended, even when the inputs give no
        // drawable points.
        b.push_node(Node{quenlark::data::make_line_node(xs.values(), ys.values(), map, options)});
        return none();
    });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_method(kAddBand, add_band_xform,
                    "Append a filled band between lo and hi along seq, mapped through the axis scales and "
                    "(ax, bx, ay, by); non-finite vertices are dropped."),
    register_method(kAddLine, add_line_xform,
                    "Append a polyline of (xs, ys) mapped through the axis scales and (ax, bx, ay, by), broken "
                    "at non-finite points and simplified per run."),
};

}  // namespace

// Scene methods: add_markers_xform, add_markers_xform_colored.
#include "data/markers.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/device_map_args.h"

namespace {

using namespace quenlark::binding;
using quenlark::data::DeviceMap;
using quenlark::data::MarkerStyle;
using quenlark::data::SceneBuilder;
using quenlark_core::Color;
using quenlark_core::Node;

// Adds two Scene methods that append one marker node to the scene being built. add_markers_xform
// fills every marker with a single colour, and add_markers_xform_colored takes one colour per
// point. The two signatures share all thirteen parameters except the ninth. add_markers reads both
// by the same indices and differs only in the fill type and the callback that builds the node.
// Each call runs under the scene's exclusive borrow and returns None.
const Signature kAddMarkers{"add_markers_xform",
                            {{"xs"},
                             {"ys"},
                             {"ax"},
                             {"bx"},
                             {"ay"},
                             {"by"},
                             {"marker"},
                             {"diameter"},
                             {"fill_color"},
                             {"edge_color", "None"},
                             {"edge_width", "1.0"},
                             {"x_scale", "\"linear\""},
                             {"y_scale", "\"linear\""}},
                            "Scene"};

const Signature kAddColoredMarkers{"add_markers_xform_colored",
                                   {{"xs"},
                                    {"ys"},
                                    {"ax"},
                                    {"bx"},
                                    {"ay"},
                                    {"by"},
                                    {"marker"},
                                    {"diameter"},
                                    {"colors"},
                                    {"edge_color", "None"},
                                    {"edge_width", "1.0"},
                                    {"x_scale", "\"linear\""},
                                    {"y_scale", "\"linear\""}},
                                   "Scene"};

// Converts the arguments the two calls share except the fill (parameter 8), in declaration order around it.
template <class Fill>
PyObject* add_markers(SceneBuilder& b, const Args& a, auto&& build) {
    const auto xs = a.get<F64Data>(0);
    const auto ys = a.get<F64Data>(1);
    // Indices 2 to 5 (ax, bx, ay, by) are left to affine_args, which builds the device map; the
    // next direct read is at index 6, so the signature order must keep these four together.
    DeviceMap map = affine_args(a, 2);
    const std::string marker = a.get<std::string>(6);
    MarkerStyle style;
    style.marker = marker;
    style.diameter = a.get<double>(7);
    // Fill is either Color or std::vector<Color>, so index 8 is converted as fill_color or as
    // colors depending on the caller.
    const Fill fill = a.get<Fill>(8);
    style.edge_color = a.get<std::optional<Color>>(9);
    // This fallback of 1.0 matches the text default in both signatures.
    style.edge_width = a.get_or<double>(10, 1.0);
    // The axis scales (indices 11 and 12) are applied to the map only after every other argument
    // has been read, and before the node is built.
    scale_args(a, 11, map);
    // The builder receives the values of xs and ys, the finished map, the style and the fill; its
    // result is wrapped in a Node and pushed onto the scene.
    b.push_node(Node{build(xs.values(), ys.values(), map, style, fill)});
    return none();
}

PyObject* add_markers_xform(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kAddMarkers, Borrow::Exclusive, self, args, nargs, kwnames,
                        [](SceneBuilder& b, const Args& a) {
                            // The single fill Color is passed by value, while the colored variant
                            // below takes its colour vector by const reference.
                            return add_markers<Color>(b, a, [](auto xs, auto ys, auto& map, auto& style, Color fill) {
                                return quenlark::data::make_markers_node(xs, ys, map, style, fill);
                            });
                        });
}

PyObject* add_markers_xform_colored(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kAddColoredMarkers, Borrow::Exclusive, self, args, nargs, kwnames,
                        [](SceneBuilder& b, const Args& a) {
                            return add_markers<std::vector<Color>>(
                                b, a, [](auto xs, auto ys, auto& map, auto& style, const std::vector<Color>& colors) {
                                    return quenlark::data::make_colored_markers_node(xs, ys, map, style, colors);
                                });
                        });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_method(kAddMarkers, add_markers_xform,
                    "Append markers of one shape at the finite points of (xs, ys) mapped through the axis scales "
                    "and (ax, bx, ay, by), with one fill colour."),
    register_method(kAddColoredMarkers, add_markers_xform_colored,
                    "Append markers of one shape at the finite points of (xs, ys), each filled with its own "
                    "colour."),
};

}  // namespace

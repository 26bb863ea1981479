// Scene methods: add_path, add_image, begin_group, end_group.
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;
using quenlark_core::Color;
using quenlark_core::Node;
using quenlark_core::Point;

// Converts the pairs to Points one by one, keeping their order; an empty list gives an empty
// vector.
std::vector<Point> to_points(const std::vector<std::array<double, 2>>& pairs) {
    std::vector<Point> pts;
    pts.reserve(pairs.size());
    for (const auto& p : pairs) pts.push_back({p[0], p[1]});
    return pts;
}

// The order of names fixes the indices used in add_path: points is 0 and fill_rule is 8. The
// trailing "Scene" ties the method to that type.
const Signature kAddPath{"add_path",
                         {{"points"},
                          {"stroke_color", "None"},
                          {"stroke_width", "1.0"},
                          {"fill_color", "None"},
                          {"close", "False"},
                          {"dash", "None"},
                          {"cap", "\"butt\""},
                          {"join", "\"round\""},
                          {"fill_rule", "\"nonzero\""}},
                         "Scene"};

PyObject* add_path(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The exclusive borrow is needed because the body appends a node to the builder.
    return scene_method(kAddPath, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        // Each element must convert as an (x, y) pair of doubles.
        const auto points = to_points(a.get<std::vector<std::array<double, 2>>>(0));
        quenlark::data::PathStyle style;
        style.stroke_color = a.get<std::optional<Color>>(1);
        style.stroke_width = a.get_or<double>(2, 1.0);
        style.fill_color = a.get<std::optional<Color>>(3);
        style.close = a.get_or<bool>(4, false);
        const auto dash = a.get<std::optional<std::vector<F32>>>(5);
        // cap, join and fill_rule are taken as plain strings and copied into the style unchanged;
        // no check of their values happens here.
        const std::string cap = a.get_or<std::string>(6, "butt");
        const std::string join = a.get_or<std::string>(7, "round");
        const std::string fill_rule = a.get_or<std::string>(8, "nonzero");
        if (dash) style.dash = std::vector<float>(dash->begin(), dash->end());
        style.cap = cap;
        style.join = join;
        style.fill_rule = fill_rule;
        // The path node is built from the local points and style, and is then appended last among
        // the builder's nodes.
        b.push_node(Node{quenlark::data::make_path_node(points, style)});
        return none();
    });
}

const Signature kAddImage{"add_image",
                          {{"rgba"},
                           {"width"},
                           {"height"},
                           {"x"},
                           {"y"},
                           {"w"},
                           {"h"},
                           {"flip_x", "False"},
                           {"flip_y", "False"}},
                          "Scene"};

PyObject* add_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kAddImage, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        ByteList rgba = a.get<ByteList>(0);
        const auto width = a.get<std::uint32_t>(1);
        const auto height = a.get<std::uint32_t>(2);
        // x, y, w, h give the target rectangle in the units the scene uses. They are all required.
        const double x = a.get<double>(3), y = a.get<double>(4), w = a.get<double>(5), h = a.get<double>(6);
        const bool flip_x = a.get_or<bool>(7, false);
        const bool flip_y = a.get_or<bool>(8, false);
        b.push_node(Node{quenlark::data::make_image_node(std::move(rgba.bytes), width, height, x, y, w, h, flip_x,
                                                           flip_y)});
        return none();
    });
}

// The six required parameters a to f become the six affine coefficients, in that order.
const Signature kBeginGroup{"begin_group",
                            {{"a"},
                             {"b"},
                             {"c"},
                             {"d"},
                             {"e"},
                             {"f"},
                             {"clip", "None"},
                             {"opacity", "1.0"},
                             {"clip_circle", "None"}},
                            "Scene"};

PyObject* begin_group(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kBeginGroup, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        quenlark_core::Affine m;
        // Argument i goes to m[i], so a is m[0] and f is m[5].
        for (std::size_t i = 0; i < 6; ++i) m[i] = a.get<double>(i);
        // The clip is either None or exactly four doubles, and clip_circle is either None or
        // exactly three. Both are passed through to make_group.
        const auto clip = a.get<std::optional<std::array<double, 4>>>(6);
        // The opacity is converted as F32, with a default of 1.0 when the argument is omitted.
        const float opacity = a.get_or<F32>(7, F32{1.0f});
        const auto circle = a.get<std::optional<std::array<double, 3>>>(8);
        b.begin_group(quenlark::data::make_group(m, clip, opacity, circle));
        return none();
    });
}

// end_group is registered without arguments, so there is no Signature or scene_method. The scene
// is fetched and borrowed exclusively by hand.
PyObject* end_group(PyObject* self, PyObject*) {
    return guarded([&]() -> PyObject* {
        SceneObject* s = as_scene(self);
        BorrowGuard held(s, Borrow::Exclusive);
        // The close itself is left to the builder: this code checks neither that a group is open
        // nor how deep the open groups go.
        s->builder->end_group();
        return none();
    });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_method(kAddPath, add_path, "Append a polyline path, stroked and/or filled."),
    register_method(kAddImage, add_image, "Append an RGBA8 image drawn into the rectangle (x, y, w, h)."),
    register_method(kBeginGroup, begin_group,
                    "Open a group with an affine matrix, an optional rectangle or circle clip and an opacity; at "
                    "most 1024 groups may be open at once."),
    register_noargs_method("end_group", "Scene", end_group, "Close the innermost open group."),
};

}  // namespace

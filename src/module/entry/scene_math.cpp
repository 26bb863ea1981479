// Scene math methods: add_math, measure_math, math_unknown_commands.
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "typeset/math_text.h"

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;
namespace data = quenlark::data;
namespace typeset = quenlark::typeset;

// The "..." stands for the default of color, which add_math supplies as opaque black.
const Signature kAddMath{"add_math",
                         {{"x"}, {"y"}, {"text"}, {"size"}, {"color", "..."}, {"font", "\"body\""}},
                         "Scene"};

PyObject* add_math(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The method is exclusive because every node that math_nodes returns is pushed onto the
    // builder.
    return scene_method(kAddMath, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const double x = a.get<double>(0);
        const double y = a.get<double>(1);
        const std::string text = a.get<std::string>(2);
        const float size = a.get<F32>(3);
        // Used when color is omitted: RGBA 0, 0, 0, 255, which is opaque black.
        const auto color = a.get_or<quenlark_core::Color>(4, quenlark_core::Color{0, 0, 0, 255});
        const std::string font = a.get_or<std::string>(5, "body");
        // math_nodes may return several nodes. Each is moved into the builder in the order
        // returned, so later nodes land above earlier ones in the node list.
        for (auto& node : typeset::math_nodes(x, y, text, size, color, font)) b.push_node(std::move(node));
        return none();
    });
}

const Signature kMeasureMath{"measure_math", {{"text"}, {"size"}, {"font", "\"body\""}}, "Scene"};

PyObject* measure_math(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The borrow is shared, and the builder parameter is unnamed: measuring reads no scene state
    // and changes none.
    return scene_method(kMeasureMath, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder&, const Args& a) {
        const std::string text = a.get<std::string>(0);
        const float size = a.get<F32>(1);
        const std::string font = a.get_or<std::string>(2, "body");
        const auto box = typeset::math_layout(text, size, font);
        // The box fields are widened to double for Py_BuildValue's "d" format. The result is a
        // three-float tuple (width, ascent, depth).
        return check(Py_BuildValue("(ddd)", double{box.width}, double{box.ascent}, double{box.depth}));
    });
}

const Signature kMathUnknown{"math_unknown_commands", {{"text"}, {"size"}, {"font", "\"body\""}}, "Scene"};

PyObject* math_unknown_commands(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kMathUnknown, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder&, const Args& a) {
        const std::string text = a.get<std::string>(0);
        const float size = a.get<F32>(1);
        const std::string font = a.get_or<std::string>(2, "body");
        const auto names = typeset::math_unknown_commands(text, size, font);
        // PyList_New creates a list of the final length with empty slots. The loop must fill every
        // slot before the list is handed out. The PyRef holds the list until release().
        PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(names.size()))));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // PyList_SET_ITEM steals the new string's reference, so no decref follows it.
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                            check(PyUnicode_FromStringAndSize(names[i].data(),
                                                              static_cast<Py_ssize_t>(names[i].size()))));
        }
        // release() hands the list's reference to the caller without a decref.
        return list.release();
    });
}

// These registrations exist only for the calls made while the array is initialized. The array
// itself is not read.
[[maybe_unused]] const Registration kRegs[] = {
    register_method(kAddMath, add_math,
                    "Append the laid-out text with dollar-delimited math: one node per drawing instruction."),
    register_method(kMeasureMath, measure_math, "(width, ascent, depth) of the laid-out text with math."),
    register_method(kMathUnknown, math_unknown_commands,
                    "Names of the unknown commands in the math segments, without their backslash, in order."),
};

}  // namespace

// Scene.to_svg: the whole document is written with the interpreter lock released, under the scene's shared
// borrow.
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "render_svg/svg_writer.h"

#include <new>

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;

// When dpi is omitted, to_svg supplies 200.0.
const Signature kToSvg{"to_svg", {{"dpi", "..."}}, "Scene"};

PyObject* to_svg(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The shared borrow is held for the whole callback, including the time the lock is released.
    // The scene therefore stays borrowed while the SVG is written.
    return scene_method(kToSvg, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const double dpi = a.get_or<double>(0, 200.0);
        // The scene reference is taken while the lock is still held. The writer on the next line
        // only reads through it.
        const quenlark_core::Scene& scene = b.scene();
        // The whole document is built into a std::string while the interpreter lock is released;
        // the lock is back before the str is created.
        const std::string document = without_gil([&] { return quenlark::svg::scene_to_svg(scene, dpi); });
        // The UTF-8 bytes are copied into a new Python str, using the string's explicit length.
        return check(PyUnicode_FromStringAndSize(document.data(), static_cast<Py_ssize_t>(document.size())));
    });
}

const Registration kReg = register_method(kToSvg, to_svg, "Write the scene as an SVG document and return it.");

}  // namespace

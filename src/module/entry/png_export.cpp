// Scene.to_png: render and encode with the interpreter lock released, under the scene's shared borrow.
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "render_raster/png_export.h"

#include <new>

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;

// Adds Scene.to_png, which renders the scene at the given dpi, optionally with a transparent
// background, and returns PNG bytes. It encodes with the lock released while the scene is held
// under a shared borrow.
const Signature kToPng{"to_png", {{"dpi", "200.0"}, {"transparent", "False"}}, "Scene"};

PyObject* to_png(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kToPng, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const double dpi = a.get_or<double>(0, 200.0);
        const bool transparent = a.get_or<bool>(1, false);
        const quenlark_core::Scene& scene = b.scene();
        auto result = without_gil([&] {
            try {
                return quenlark::raster::scene_to_png(scene, dpi, transparent);
            } catch (const std::bad_alloc&) {
                throw quenlark::MemoryError("out of memory while exporting the PNG");
            }
        });
        // A string result is the exporter's failure message and becomes ValueError; otherwise the
        // bytes are copied into a new bytes object.
        if (auto* msg = std::get_if<std::string>(&result)) throw quenlark::ValueError(*msg);
        const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
        return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<Py_ssize_t>(bytes.size())));
    });
}

const Registration kReg = register_method(kToPng, to_png, "Render the scene and return it as PNG bytes.");

}  // namespace

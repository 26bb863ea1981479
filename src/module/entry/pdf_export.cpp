// Scene.to_pdf: write the scene as a one-page PDF with the interpreter lock released, under the scene's
// shared borrow.
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "render_pdf/pdf_render.h"

#include <new>
#include <optional>
#include <string>

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;

// Adds Scene.to_pdf. It reads the tagging flag, the optional title and alt text and the dpi, then
// renders the scene to PDF bytes with the lock released while the scene is held under a shared
// borrow. The renderer returns either the bytes or an error message.
const Signature kToPdf{"to_pdf", {{"tagged", "False"}, {"title", "None"}, {"alt", "None"}, {"dpi", "..."}}, "Scene"};

PyObject* to_pdf(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kToPdf, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const bool tagged = a.get_or<bool>(0, false);
        const auto title = a.get<std::optional<std::string>>(1);
        const auto alt = a.get<std::optional<std::string>>(2);
        const double dpi = a.get_or<double>(3, 200.0);
        const quenlark_core::Scene& scene = b.scene();
        // Only std::bad_alloc is translated inside the lambda, into MemoryError; any other
        // exception passes through unchanged.
        auto result = without_gil([&] {
            try {
                return quenlark::pdf::scene_to_pdf(scene, tagged, title, alt, dpi);
            } catch (const std::bad_alloc&) {
                throw quenlark::MemoryError("out of memory while exporting the PDF");
            }
        });
        // A string in the result variant is the renderer's failure message and is raised as
        // ValueError; otherwise the byte vector is copied into a new bytes object.
        if (auto* msg = std::get_if<std::string>(&result)) throw quenlark::ValueError(*msg);
        const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
        return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<Py_ssize_t>(bytes.size())));
    });
}

const Registration kReg =
    register_method(kToPdf, to_pdf, "Write the scene as a one-page PDF document and return its bytes.");

}  // namespace

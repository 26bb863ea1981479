// scenes_to_apng and scenes_to_gif: every listed scene borrowed shared once all arguments are converted,
// then render and encode with the interpreter lock released.
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "render_raster/apng.h"
#include "render_raster/gif.h"

#include <new>

namespace {

using namespace quenlark::binding;
using Bytes = std::variant<std::vector<std::uint8_t>, std::string>;

// The shared borrows of a scene list, taken in list order and held until destroyed.
class BorrowedScenes {
public:
    // An empty list is refused before any borrow is taken. Guards are added in list order. If a
    // later scene is held exclusively, the exception destroys the guards already in guards_, which
    // releases their borrows.
    explicit BorrowedScenes(const std::vector<SceneRef>& refs) {
        if (refs.empty()) throw quenlark::ValueError("animation needs at least one frame");
        guards_.reserve(refs.size());
        scenes_.reserve(refs.size());
        for (const SceneRef& r : refs) {
            // A scene listed twice just takes two shared borrows.
            guards_.push_back(BorrowGuard::shared_or_internal_error(r.scene()));
            // These pointers are only used while the guards are held, which keeps any drawing call
            // from changing the scenes meanwhile.
            scenes_.push_back(&r.scene()->builder->scene());
        }
    }
    std::span<const quenlark_core::Scene* const> scenes() const { return scenes_; }

private:
    std::vector<BorrowGuard> guards_;
    std::vector<const quenlark_core::Scene*> scenes_;
};

template <class Export>
PyObject* export_without_gil(const char* what, Export&& run) {
    // The render runs with the lock released. A bad_alloc is turned into a MemoryError that names
    // the format before it reaches guarded, so the message says what was being exported instead of
    // the generic call text.
    Bytes result = without_gil([&]() -> Bytes {
        try {
            return run();
        } catch (const std::bad_alloc&) {
            throw quenlark::MemoryError(std::string("out of memory while exporting the ") + what);
        }
    });
    // A string result is an error message from the encoder and becomes ValueError. The bytes are
    // copied into a Python object only after the lock has been taken back.
    if (auto* msg = std::get_if<std::string>(&result)) throw quenlark::ValueError(*msg);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(result);
    return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                          static_cast<Py_ssize_t>(bytes.size())));
}

const Signature kApng{"scenes_to_apng",
                      {{"scenes"}, {"dpi"}, {"delay_num"}, {"delay_den"}, {"infinite", "True"}}};

PyObject* scenes_to_apng(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kApng, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // Every argument is converted before the borrows are taken, so a conversion error never
        // leaves a scene borrowed. The borrows then last until this lambda returns.
        const auto refs = a.get<std::vector<SceneRef>>(0);
        const double dpi = a.get<double>(1);
        quenlark::raster::ApngTiming timing;
        // In APNG each frame shows for delay_num / delay_den seconds.
        timing.delay_num = a.get<std::uint16_t>(2);
        timing.delay_den = a.get<std::uint16_t>(3);
        // The fallback true matches the "True" default given in the Signature.
        timing.infinite = a.get_or<bool>(4, true);
        const BorrowedScenes held(refs);
        return export_without_gil("animated PNG", [&] {
            return quenlark::raster::scenes_to_apng(held.scenes(), dpi, timing);
        });
    });
}

const Signature kGif{"scenes_to_gif", {{"scenes"}, {"scale"}, {"delay_cs"}, {"infinite", "True"}}};

PyObject* scenes_to_gif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kGif, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto refs = a.get<std::vector<SceneRef>>(0);
        const double scale = a.get<double>(1);
        quenlark::raster::GifTiming timing;
        // The GIF frame delay is counted in hundredths of a second.
        timing.delay_cs = a.get<std::uint16_t>(2);
        timing.infinite = a.get_or<bool>(3, true);
        const BorrowedScenes held(refs);
        return export_without_gil("GIF", [&] { return quenlark::raster::render_gif(held.scenes(), scale, timing); });
    });
}

// Registration runs during static initialisation, so both functions are in the registry before
// module start-up reads it.
const Registration kRegApng = register_function(
    kApng, scenes_to_apng,
    "Render equally sized scenes at dpi and return them as an animated PNG (full colour, one frame per scene).");
const Registration kRegGif = register_function(
    kGif, scenes_to_gif,
    "Render equally sized scenes at scale pixels per point and return them as an animated GIF (a palette of at "
    "most 256 colours per frame).");

}  // namespace

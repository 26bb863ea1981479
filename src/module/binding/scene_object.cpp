/*
 * Implements the Python Scene type. Each instance owns a heap SceneBuilder and an atomic borrow
 * counter, and a method call takes a borrow before it touches the builder. BorrowGuard keeps the
 * counter at 0 when free, at n for n shared borrows and at -1 for one exclusive borrow, and gives
 * the borrow back when it is destroyed. The type is built once from the method records that
 * entry-point files registered, in kMethodOrder. Its factory is itself registered, so module
 * start-up can create it.
 */
#include "module/binding/scene_object.h"

#include "module/binding/registry.h"

namespace quenlark::binding {

BorrowGuard::BorrowGuard(SceneObject* scene, Borrow kind) : scene_(scene), kind_(kind) {
    if (kind == Borrow::Exclusive) {
        std::int32_t expected = 0;
        // An exclusive borrow needs the counter at exactly 0. Any shared or exclusive holder makes
        // the swap fail, and the call raises RuntimeError.
        if (!scene->borrow.compare_exchange_strong(expected, -1, std::memory_order_acquire)) {
            scene_ = nullptr;
            throw_runtime_error("Already borrowed");
        }
        return;
    }
    // compare_exchange_weak reloads cur when it fails, so each retry checks again for an exclusive
    // holder. For example, with two readers present cur 2 becomes 3.
    std::int32_t cur = scene->borrow.load(std::memory_order_relaxed);
    while (true) {
        if (cur == -1) {
            scene_ = nullptr;
            throw_runtime_error("Already mutably borrowed");
        }
        if (scene->borrow.compare_exchange_weak(cur, cur + 1, std::memory_order_acquire)) return;
    }
}

BorrowGuard BorrowGuard::shared_or_internal_error(SceneObject* scene) {
    std::int32_t cur = scene->borrow.load(std::memory_order_relaxed);
    while (true) {
        // This is the same loop as the shared constructor, but an exclusive holder raises
        // InternalError instead of RuntimeError. The private constructor then adopts the borrow
        // already taken without touching the counter again.
        if (cur == -1) throw quenlark::InternalError("Already mutably borrowed");
        if (scene->borrow.compare_exchange_weak(cur, cur + 1, std::memory_order_acquire))
            return BorrowGuard(scene, Borrow::Shared, true);
    }
}

BorrowGuard::~BorrowGuard() {
    // A moved-from guard has scene_ null and releases nothing. An exclusive release stores 0
    // because it was the only holder; a shared release takes away one.
    if (!scene_) return;
    if (kind_ == Borrow::Exclusive)
        scene_->borrow.store(0, std::memory_order_release);
    else
        scene_->borrow.fetch_sub(1, std::memory_order_release);
}

SceneObject* as_scene(PyObject* self) {
    // Subclasses also pass this check, since the type sets Py_TPFLAGS_BASETYPE.
    if (!PyObject_TypeCheck(self, scene_type())) throw_not_an_instance(self, "Scene");
    return reinterpret_cast<SceneObject*>(self);
}

SceneRef Converter<SceneRef>::convert(PyObject* o) {
    if (!PyObject_TypeCheck(o, scene_type())) throw_not_an_instance(o, "Scene");
    // The SceneRef keeps its own new reference to the scene, which is dropped when the SceneRef is
    // destroyed.
    return SceneRef{PyRef::borrow(o)};
}

namespace {

const Signature kNewSig{"Scene", {{"width"}, {"height"}}};

PyObject* scene_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyObject* {
        // Arguments are bound before anything is allocated, so a bad width or height leaves
        // nothing to free.
        Args a = Args::bind_tuple(kNewSig, args, kwargs);
        const double width = a.get<double>(0);
        const double height = a.get<double>(1);
        // The builder is made before the Python object. If the object cannot be allocated, the
        // builder is deleted here, because dealloc never runs for an object that was never
        // created.
        auto* builder = new quenlark::data::SceneBuilder(width, height);
        // The alloc slot is read from the actual type, so a subclass uses its own allocator.
        allocfunc alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
        PyObject* self = alloc(type, 0);
        if (!self) {
            delete builder;
            throw PyErrorSet{};
        }
        auto* s = reinterpret_cast<SceneObject*>(self);
        s->builder = builder;
        // The atomic is built in place because tp_alloc only provides raw memory and runs no C++
        // constructor.
        new (&s->borrow) std::atomic<std::int32_t>(0);
        return self;
    }, &kNewSig);
}

void scene_dealloc(PyObject* self) {
    auto* s = reinterpret_cast<SceneObject*>(self);
    PyTypeObject* type = Py_TYPE(self);
    // The builder is freed first and the memory next. The type reference is dropped last, because
    // each instance of a heap type holds one.
    delete s->builder;
    s->builder = nullptr;
    freefunc free_fn = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_fn(self);
    Py_DECREF(type);
}

// Method table order of the class.
const std::vector<const char*> kMethodOrder = {
    "add_path",       "add_band_xform", "add_line_xform",   "add_markers_xform", "add_markers_xform_colored",
    "add_colormapped_image", "add_text", "add_math",        "measure_math",      "missing_glyphs",
    "math_unknown_commands", "add_image", "begin_group",    "end_group",         "measure_text",
    "font_vmetrics",  "text_decorations", "to_pdf",         "to_svg",            "to_png",
};

const std::string kSceneDoc = make_docstring("Scene(width, height)",
                                             "A retained scene of vector drawing commands, in points, y down.");

PyObject* create_scene_type() {
    // The method table must outlive the type: built once.
    static std::vector<PyMethodDef> methods = [] {
        std::vector<PyMethodDef> defs;
        for (const Record* r : methods_in_order(kMethodOrder))
            defs.push_back(PyMethodDef{r->name.c_str(), reinterpret_cast<PyCFunction>(r->fn), r->flags, r->doc.c_str()});
        defs.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
        return defs;
    }();
    PyType_Slot slots[] = {
        {Py_tp_new, reinterpret_cast<void*>(scene_new)},
        {Py_tp_dealloc, reinterpret_cast<void*>(scene_dealloc)},
        {Py_tp_methods, methods.data()},
        {Py_tp_doc, const_cast<char*>(kSceneDoc.c_str())},
        {0, nullptr},
    };
    // The basic size covers the object header, the builder pointer and the borrow counter.
    PyType_Spec spec = {"builtins.Scene", sizeof(SceneObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
    return PyType_FromSpec(&spec);
}

PyObject* cached_scene_type() {
    // Creation is tried again until it succeeds. Each call gives a new reference, or null when the
    // type could not be made.
    static PyObject* type = nullptr;
    if (!type) type = create_scene_type();
    Py_XINCREF(type);
    return type;
}

[[maybe_unused]] const Registration kClass = register_class("Scene", cached_scene_type);

}  // namespace

PyTypeObject* scene_type() {
    // The new reference is dropped at once. The cached static still holds one, so the returned
    // pointer stays valid.
    PyObject* t = cached_scene_type();  // created by module start-up before any method can run
    Py_XDECREF(t);
    return reinterpret_cast<PyTypeObject*>(t);
}

}  // namespace quenlark::binding

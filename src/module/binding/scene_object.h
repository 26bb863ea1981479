// The Python Scene object: a SceneBuilder behind an atomic borrow state, and the calling convention of its
// methods (bind, check receiver, borrow, convert, body, release).
#pragma once

#include <Python.h>

#include <atomic>
#include <cstdint>

#include "data/scene_builder.h"
#include "module/binding/args.h"
#include "module/binding/errors.h"
#include "module/binding/pyref.h"

namespace quenlark::binding {

struct SceneObject {
    PyObject_HEAD
    quenlark::data::SceneBuilder* builder;
    std::atomic<std::int32_t> borrow;  // 0 free, n > 0 shared borrows, -1 exclusive
};

// The Scene type object (created once per process); borrowed reference.
PyTypeObject* scene_type();

enum class Borrow { Exclusive, Shared };

// Holds one borrow of a scene until destroyed.
class BorrowGuard {
public:
    // Takes the borrow or raises RuntimeError "Already borrowed" / "Already mutably borrowed".
    BorrowGuard(SceneObject* scene, Borrow kind);
    BorrowGuard(BorrowGuard&& o) noexcept : scene_(o.scene_), kind_(o.kind_) { o.scene_ = nullptr; }
    BorrowGuard(const BorrowGuard&) = delete;
    BorrowGuard& operator=(const BorrowGuard&) = delete;
    ~BorrowGuard();

    // A shared borrow for the animation exports: a scene under a drawing call is an internal error
    // ("Already mutably borrowed"), since the caller converted its arguments already.
    static BorrowGuard shared_or_internal_error(SceneObject* scene);

private:
    BorrowGuard(SceneObject* scene, Borrow kind, bool) : scene_(scene), kind_(kind) {}
    SceneObject* scene_;
    Borrow kind_;
};

// A Scene argument, held by reference (lists of scenes of the animation exports).
struct SceneRef {
    PyRef object;
    SceneObject* scene() const { return reinterpret_cast<SceneObject*>(object.get()); }
};

template <>
struct Converter<SceneRef> {
    static SceneRef convert(PyObject* o);
};

// The receiver as a Scene, or the not-an-instance TypeError for Scene (no argument prefix).
SceneObject* as_scene(PyObject* self);

// Runs a Scene method with arguments: bind, receiver check, borrow, then body(builder, args) which converts
// and works. The borrow is released however the body ends.
template <class Body>
PyObject* scene_method(const Signature& sig, Borrow kind, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, Body&& body) noexcept {
    return guarded([&]() -> PyObject* {
        Args a = Args::bind_fastcall(sig, args, nargs, kwnames);
        SceneObject* s = as_scene(self);
        BorrowGuard held(s, kind);
        return body(*s->builder, a);
    }, &sig);
}

// A module function with arguments: bind, then body(args).
template <class Body>
PyObject* module_function(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          Body&& body) noexcept {
    return guarded([&]() -> PyObject* {
        Args a = Args::bind_fastcall(sig, args, nargs, kwnames);
        return body(a);
    }, &sig);
}

// The value returned by methods that return nothing.
inline PyObject* none() { Py_RETURN_NONE; }

}  // namespace quenlark::binding

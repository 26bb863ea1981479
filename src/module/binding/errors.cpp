/*
 * Builds and sets the Python exceptions the binding layer raises. throw_py sets an exception and
 * then throws the PyErrorSet marker, so the C++ stack unwinds to guarded; the set_ functions only
 * set the error and leave unwinding to their caller. Wrong-type messages take the type's name from
 * type_name, which falls back to the raw tp_name when the name cannot be read. A CPython
 * MemoryError without a message is replaced by one that names the call, and the original is kept
 * as its context.
 */
#include "module/binding/errors.h"

#include <cstdio>
#include <mutex>

#include "module/binding/pyref.h"

namespace quenlark::binding {

void throw_py(PyObject* type, std::string_view message) {
    // The text is copied into a std::string because a string_view need not end in a null
    // character.
    PyErr_SetString(type, std::string(message).c_str());
    throw PyErrorSet{};
}

static std::string type_name(PyObject* o) {
    // PyType_GetName gives a new reference, or null with an error set. Every failure here is
    // cleared, so building a message never leaves a stray exception pending, and tp_name is used
    // instead.
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(o)));
    if (!name) {
        PyErr_Clear();
        return Py_TYPE(o)->tp_name;
    }
    const char* utf8 = PyUnicode_AsUTF8(name.get());
    if (!utf8) {
        PyErr_Clear();
        return Py_TYPE(o)->tp_name;
    }
    return utf8;
}

std::string not_an_instance_message(PyObject* given, std::string_view expected) {
    // With expected "Scene", None gives "'None' is not an instance of 'Scene'" and an int gives
    // "'int' object is not an instance of 'Scene'".
    if (given == Py_None) return "'None' is not an instance of '" + std::string(expected) + "'";
    std::string message = "'";
    message += type_name(given);
    message += "' object is not an instance of '";
    message += expected;
    message += "'";
    return message;
}

void throw_not_an_instance(PyObject* given, std::string_view expected) {
    throw_type_error(not_an_instance_message(given, expected));
}

// Created once per process; deliberately not added to the module.
static PyObject* internal_error_type() {
    // The type is cached in a function static. If creation fails, type stays null and the next
    // call tries again.
    static PyObject* type = nullptr;
    if (!type) {
        type = PyErr_NewExceptionWithDoc("quenlark_runtime.InternalError",
                                         "A failed internal check of _quenlark_core.", PyExc_BaseException, nullptr);
    }
    return type;
}

void set_internal_error(std::string_view message) {
    std::string text(message);
    // The message is printed before any exception is set, so it is still reported when the
    // exception type cannot be created.
    std::fprintf(stderr, "_quenlark_core: internal error: %s\n", text.c_str());
    PyObject* type = internal_error_type();
    if (!type) return;  // the creation error is already set
    PyErr_SetString(type, text.c_str());
}

// Sets MemoryError "hist2d() ran out of memory", or "out of memory" when the call is not known or the
// message itself cannot be built.
void set_out_of_memory(const Signature* callable) {
    constexpr const char* kPlain = "out of memory";
    try {
        // Concatenating the name can itself throw bad_alloc. The catch then sets the fixed text,
        // which needs no C++ allocation.
        const std::string message = callable ? callable->callable_name() + " ran out of memory" : kPlain;
        PyErr_SetString(PyExc_MemoryError, message.c_str());
    } catch (const std::bad_alloc&) {
        PyErr_SetString(PyExc_MemoryError, kPlain);
    }
}

static bool cpython_out_of_memory_pending() {
    // Only a MemoryError whose args tuple is empty counts as CPython's own. The exception is taken
    // out to read its args and then put back unchanged, so the same error stays pending on every
    // return path.
    if (!PyErr_ExceptionMatches(PyExc_MemoryError)) return false;
    PyObject* exc = PyErr_GetRaisedException();
    PyRef args = PyRef::steal(PyException_GetArgs(exc));
    PyErr_SetRaisedException(exc);
    return args && PyTuple_GET_SIZE(args.get()) == 0;
}

void describe_bare_memory_error(const Signature* callable) {
    if (!cpython_out_of_memory_pending()) return;
    // The bare error is taken out and a described one is set in its place. The bare one then
    // becomes the context of the new one; release hands its reference over to
    // PyException_SetContext, which steals it.
    PyRef bare = PyRef::steal(PyErr_GetRaisedException());
    set_out_of_memory(callable);
    PyRef described = PyRef::steal(PyErr_GetRaisedException());
    PyException_SetContext(described.get(), bare.release());
    PyErr_SetRaisedException(described.release());
}

}  // namespace quenlark::binding

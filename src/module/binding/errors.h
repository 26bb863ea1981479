// Error plumbing between C++ and CPython. C++ exceptions never cross into CPython: every entry point runs
// its body through `guarded`, which turns each exception into the Python error it stands for.
#pragma once

#include <Python.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "module/binding/signature.h"

namespace quenlark::binding {

// Thrown after a Python exception has been set; `guarded` returns null and leaves it in place.
struct PyErrorSet {};
// Thrown by the string converter after CPython refused to encode a string as UTF-8 (a lone surrogate); the
// argument binder turns the pending UnicodeEncodeError into a ValueError that names the argument.
struct UnencodableString : PyErrorSet {};

// Set a Python exception and throw PyErrorSet.
[[noreturn]] void throw_py(PyObject* type, std::string_view message);
[[noreturn]] inline void throw_type_error(std::string_view m) { throw_py(PyExc_TypeError, m); }
[[noreturn]] inline void throw_value_error(std::string_view m) { throw_py(PyExc_ValueError, m); }
[[noreturn]] inline void throw_overflow_error(std::string_view m) { throw_py(PyExc_OverflowError, m); }
[[noreturn]] inline void throw_runtime_error(std::string_view m) { throw_py(PyExc_RuntimeError, m); }
// Throw PyErrorSet if a Python exception is pending (after a C API call that may fail).
inline void throw_if_py_error() {
    if (PyErr_Occurred()) throw PyErrorSet{};
}
// Check a C API result: null means an exception is set.
inline PyObject* check(PyObject* o) {
    if (!o) throw PyErrorSet{};
    return o;
}

// "'<type>' object is not an instance of '<expected>'" ("'None' is not an instance of ..." for None).
std::string not_an_instance_message(PyObject* given, std::string_view expected);
[[noreturn]] void throw_not_an_instance(PyObject* given, std::string_view expected);

// The internal-error exception: a BaseException subclass that is not a module attribute. The message is
// also reported on standard error.
void set_internal_error(std::string_view message);

// Memory failures of a call that no step described more closely: a std::bad_alloc of the body, and
// CPython's own MemoryError without a message (an object CPython could not allocate, such as a result),
// become MemoryError "<callable> ran out of memory"; a MemoryError raised by Python code says what it means
// and is passed on as it is. `callable` may be null: the message is then "out of memory".
void set_out_of_memory(const Signature* callable);
void describe_bare_memory_error(const Signature* callable);

// Runs an entry point's body and converts every C++ exception into its Python error. `callable` names the
// call in the messages of memory failures.
template <class Body>
PyObject* guarded(Body&& body, const Signature* callable = nullptr) noexcept {
    PyObject* result = nullptr;
    try {
        result = body();
    } catch (const PyErrorSet&) {
    } catch (const quenlark::ValueError& e) {
        PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const quenlark::MemoryError& e) {
        PyErr_SetString(PyExc_MemoryError, e.what());
    } catch (const quenlark::InternalError& e) {
        set_internal_error(e.what());
    } catch (const std::bad_alloc&) {
        set_out_of_memory(callable);
    } catch (const std::exception& e) {
        set_internal_error(e.what());
    } catch (...) {
        set_internal_error("unknown internal failure");
    }
    if (!result) describe_bare_memory_error(callable);
    return result;
}

}  // namespace quenlark::binding

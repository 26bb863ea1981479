// Binding of call arguments to parameter names, and typed access to the bound values.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "module/binding/convert.h"
#include "module/binding/errors.h"
#include "module/binding/signature.h"

namespace quenlark::binding {

// Rethrows the failure of converting the argument `name` (called inside a catch block), naming the argument
// where the binding layer does so: "argument '<name>': <message>" for a TypeError (CPython's wording for
// its own functions) and a string that cannot be encoded (ValueError, the UnicodeEncodeError as its cause).
// Memory exhausted by our own copy of the argument becomes the internal error, its message naming the
// argument. Every other error (CPython's own MemoryError among them) passes unchanged.
[[noreturn]] void rethrow_naming_argument(const char* name);

class Args {
public:
    // Fast call with keywords: binds positional then keyword arguments, converting nothing.
    // Raises CPython's own TypeError wording for missing, surplus, unexpected and repeated arguments.
    static Args bind_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
    // tp_new style call with an argument tuple and a keyword dict (either may be null).
    static Args bind_tuple(const Signature& sig, PyObject* args, PyObject* kwargs);

    // The object given for parameter i, or null when it was not given.
    PyObject* raw(std::size_t i) const { return values_[i]; }
    bool given(std::size_t i) const { return values_[i] != nullptr; }

    // Whether converting the parameters from `first` on runs no Python code: each one given is an exact
    // float, int, bool, str, bytes or bytearray. Only then does a view taken before them (F64View) stay
    // valid through their conversion.
    bool plain_from(std::size_t first) const {
        for (std::size_t i = first; i < values_.size(); ++i) {
            PyObject* o = values_[i];
            if (o && !(PyFloat_CheckExact(o) || PyLong_CheckExact(o) || PyBool_Check(o) || PyUnicode_CheckExact(o) ||
                       PyBytes_CheckExact(o) || PyByteArray_CheckExact(o)))
                return false;
        }
        return true;
    }

    // Converts parameter i as T. A failure is rethrown by rethrow_naming_argument. Missing required
    // arguments never reach here (the binder refuses them); std::optional<T> gives nullopt for a missing
    // argument or None.
    template <class T>
    T get(std::size_t i) const {
        try {
            if constexpr (is_optional<T>::value) {
                if (!values_[i] || values_[i] == Py_None) return std::nullopt;
                return Converter<typename T::value_type>::convert(values_[i]);
            } else {
                return Converter<T>::convert(values_[i]);
            }
        } catch (...) {
            rethrow_naming_argument(sig_->params[i].name);
        }
    }

    // Converts parameter i as a numeric array read in place where that is safe (F64View::of, with the views
    // taken before from the same call), its failures rethrown as those of get.
    F64View get_view(std::size_t i, std::initializer_list<F64View*> earlier = {}) const {
        try {
            return F64View::of(values_[i], earlier);
        } catch (...) {
            rethrow_naming_argument(sig_->params[i].name);
        }
    }

    // As get, with a fallback for a parameter that was not given.
    template <class T>
    T get_or(std::size_t i, T fallback) const {
        if (!values_[i]) return fallback;
        return get<T>(i);
    }

private:
    template <class T>
    struct is_optional : std::false_type {};
    template <class T>
    struct is_optional<std::optional<T>> : std::true_type {};

    const Signature* sig_ = nullptr;
    std::vector<PyObject*> values_;  // borrowed
};

}  // namespace quenlark::binding

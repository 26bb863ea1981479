// Builders of the Python results of the numeric functions. Each returns an owned reference and throws
// PyErrorSet when CPython fails to allocate.
#pragma once

#include <Python.h>

#include <span>
#include <utility>

#include "module/binding/errors.h"
#include "module/binding/pyref.h"

namespace quenlark::binding {

inline PyRef owned(PyObject* o) { return PyRef::steal(check(o)); }

inline PyRef float_value(double v) { return owned(PyFloat_FromDouble(v)); }

inline PyRef float_list(std::span<const double> values) {
    PyRef list = owned(PyList_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), check(PyFloat_FromDouble(values[i])));
    return list;
}

// A tuple holding the given references.
template <class... Refs>
PyRef tuple_of(Refs&&... items) {
    PyRef tuple = owned(PyTuple_New(sizeof...(Refs)));
    Py_ssize_t i = 0;
    ((PyTuple_SET_ITEM(tuple.get(), i++, items.release())), ...);
    return tuple;
}

}  // namespace quenlark::binding

// Argument kinds and result builders of the colour functions: byte triples, tables of them, colour stops.
#pragma once

#include <Python.h>

#include <span>

#include "color/interp.h"
#include "color/rgb.h"
#include "module/binding/convert.h"
#include "module/binding/errors.h"
#include "module/binding/pyref.h"

namespace quenlark::binding {

// An sRGB colour: a tuple of exactly three integers 0-255.
template <>
struct Converter<quenlark_color::Rgb> {
    static quenlark_color::Rgb convert(PyObject* o) {
        check_tuple(o, 3);
        quenlark_color::Rgb c;
        for (std::size_t i = 0; i < 3; ++i) c[i] = Converter<std::uint8_t>::convert(PyTuple_GET_ITEM(o, i));
        return c;
    }
};

// A colour stop: a tuple (position, (r, g, b)).
template <>
struct Converter<quenlark_color::interp::Stop> {
    static quenlark_color::interp::Stop convert(PyObject* o) {
        check_tuple(o, 2);
        return {Converter<double>::convert(PyTuple_GET_ITEM(o, 0)),
                Converter<quenlark_color::Rgb>::convert(PyTuple_GET_ITEM(o, 1))};
    }
};

inline PyObject* rgb_tuple(const quenlark_color::Rgb& c) {
    return check(Py_BuildValue("(iii)", int{c[0]}, int{c[1]}, int{c[2]}));
}

inline PyObject* float_triple(const quenlark_color::Vec3& v) {
    return check(Py_BuildValue("(ddd)", v[0], v[1], v[2]));
}

// A new list of (r, g, b) tuples.
inline PyObject* rgb_list(std::span<const quenlark_color::Rgb> colors) {
    PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(colors.size()))));
    for (std::size_t i = 0; i < colors.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), rgb_tuple(colors[i]));
    return list.release();
}

}  // namespace quenlark::binding

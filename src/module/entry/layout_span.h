// Argument kind of solve_layout's spans: a tuple of exactly four unsigned 32-bit integers.
#pragma once

#include "layout/solve.h"
#include "module/binding/convert.h"

namespace quenlark::binding {

template <>
struct Converter<quenlark_layout::solve::Span> {
    static quenlark_layout::solve::Span convert(PyObject* o) {
        check_tuple(o, 4);
        quenlark_layout::solve::Span s;
        s.row = Converter<std::uint32_t>::convert(PyTuple_GET_ITEM(o, 0));
        s.col = Converter<std::uint32_t>::convert(PyTuple_GET_ITEM(o, 1));
        s.rowspan = Converter<std::uint32_t>::convert(PyTuple_GET_ITEM(o, 2));
        s.colspan = Converter<std::uint32_t>::convert(PyTuple_GET_ITEM(o, 3));
        return s;
    }
};

}  // namespace quenlark::binding

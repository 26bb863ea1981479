// nice_ticks: major tick values and labels of a linear axis.
#include "layout/ticks.h"
#include "module/binding/pyref.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"

namespace {

using namespace quenlark::binding;

// max_ticks defaults to 7 in nice_ticks as well as in this text.
const Signature kNiceTicks{"nice_ticks", {{"vmin"}, {"vmax"}, {"max_ticks", "7"}}};

// Returns a new (float, str) tuple. The "s#" format takes the label's explicit length, so the
// label needs no terminating NUL.
PyObject* tick_tuple(const quenlark_layout::ticks::Tick& t) {
    return check(Py_BuildValue("(ds#)", t.value, t.label.data(), static_cast<Py_ssize_t>(t.label.size())));
}

PyObject* nice_ticks(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kNiceTicks, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const double vmin = a.get<double>(0);
        const double vmax = a.get<double>(1);
        // max_ticks is converted as an unsigned 32-bit count and passed as a target to the tick
        // layout.
        const auto max_ticks = a.get_or<std::uint32_t>(2, 7);
        const auto ticks = quenlark_layout::ticks::nice_ticks(vmin, vmax, max_ticks);
        // The list is created with its final length. Each slot is filled by tick_tuple, and the
        // PyRef holds the list until release().
        PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(ticks.size()))));
        for (std::size_t i = 0; i < ticks.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tick_tuple(ticks[i]));
        return list.release();
    });
}

[[maybe_unused]] const Registration kReg = register_function(
    kNiceTicks, nice_ticks,
    "Major ticks of a linear axis as (value, label) pairs: about max_ticks multiples of a step of 1, 2, 2.5 or 5 "
    "times a power of ten, labelled with the decimals the step needs.");

}  // namespace

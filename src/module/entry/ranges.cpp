// Finite ranges for autoscaling: data_range, positive_range, paired_range, offset_range. The arrays are
// scanned where they lie when that is safe (F64View): nothing between their conversion and the scan runs
// Python code.
#include <optional>

#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "numerics/ranges.h"

namespace {

using namespace quenlark::binding;
using quenlark::numerics::Bounds;

// Returns a new Python tuple of two floats, (min, max).
PyObject* bounds_tuple(const Bounds& b) { return check(Py_BuildValue("(dd)", b.min, b.max)); }

// An empty optional becomes None; otherwise the (min, max) tuple from bounds_tuple.
PyObject* optional_bounds(const std::optional<Bounds>& b) { return b ? bounds_tuple(*b) : none(); }

// Parameter names in call order; each index passed to a.get_view and a.get_or below is the
// position of that name here.
const Signature kDataRange{"data_range", {{"values"}}};

PyObject* data_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kDataRange, args, nargs, kwnames, [](const Args& a) {
        // The view is taken only after argument parsing, and nothing runs between it and the scan
        // on the next line.
        const F64View values = a.get_view(0);
        return optional_bounds(quenlark::numerics::data_range(values.numbers()));
    });
}

const Signature kPositiveRange{"positive_range", {{"values"}}};

PyObject* positive_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kPositiveRange, args, nargs, kwnames, [](const Args& a) {
        const F64View values = a.get_view(0);
        return optional_bounds(quenlark::numerics::positive_range(values.numbers()));
    });
}

// Both xs and ys are required; neither has a default text.
const Signature kPairedRange{"paired_range", {{"xs"}, {"ys"}}};

PyObject* paired_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kPairedRange, args, nargs, kwnames, [](const Args& a) {
        F64View xs = a.get_view(0);
        // The view of xs is handed to the conversion of ys, because that conversion is the one
        // step that runs between taking xs's view and scanning it.
        const F64View ys = a.get_view(1, {&xs});
        const auto r = quenlark::numerics::paired_range(xs.numbers(), ys.numbers());
        // None when paired_range finds no point whose x and y are both finite.
        if (!r) return none();
        // Nested result ((xmin, xmax), (ymin, ymax)), all four as floats.
        return check(Py_BuildValue("((dd)(dd))", r->x.min, r->x.max, r->y.min, r->y.max));
    });
}

// The default here is only text. The value used when two_sided is absent comes from get_or(2,
// true) below, so the two must be kept in step.
const Signature kOffsetRange{"offset_range", {{"values"}, {"offsets"}, {"two_sided", "True"}}};

PyObject* offset_range(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kOffsetRange, args, nargs, kwnames, [](const Args& a) {
        F64View values = a.get_view(0);
        F64View offsets = a.get_view(1, {&values});
        // True and False convert without running Python code; anything else might (an object posing as
        // NumPy's bool), so the views take copies first.
        if (a.given(2) && a.raw(2) != Py_True && a.raw(2) != Py_False) {
            values.own();
            offsets.own();
        }
        // The bool conversion runs after the copies above, so any Python code it triggers can no
        // longer reach the scanned buffers.
        const bool two_sided = a.get_or<bool>(2, true);
        return optional_bounds(quenlark::numerics::offset_range(values.numbers(), offsets.numbers(), two_sided));
    });
}

// The array is never read. Building it runs every register_function call during static
// initialization of this file.
[[maybe_unused]] const Registration kRegs[] = {
    register_function(kDataRange, data_range, "Minimum and maximum of the finite values, or None."),
    register_function(kPositiveRange, positive_range,
                      "Minimum and maximum of the finite values greater than zero, or None."),
    register_function(kPairedRange, paired_range,
                      "((xmin, xmax), (ymin, ymax)) over the points whose x and y are both finite, or None."),
    register_function(kOffsetRange, offset_range,
                      "Bounds of values moved by their offsets (both ways when two_sided), finite candidates "
                      "only, or None."),
};

}  // namespace

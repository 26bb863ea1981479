// Module start-up: the multi-phase definition and the exec step that adds the classes and functions in
// their fixed order, each also listed in __all__.
#include <Python.h>

#include <vector>

#include "module/binding/errors.h"
#include "module/binding/pyref.h"
#include "module/binding/registry.h"

namespace {

using quenlark::binding::PyRef;

// Defines the extension module _quenlark_core with multi-phase initialisation. PyInit returns the
// definition, and Python then runs module_exec on the new module object. module_exec first adds
// the registered classes named in kClassOrder, skipping any name that has no factory. It then
// turns each registered function chosen through kFunctionOrder into a builtin function bound to
// the module. add_name places every class and function both on the module and at the end of
// __all__, so __all__ follows this sequence.
const std::vector<const char*> kClassOrder = {"Scene", "Rect", "AxesLayout", "Layout"};

// These names are passed to functions_in_order, and module_exec adds functions in the order it
// receives them from there.
const std::vector<const char*> kFunctionOrder = {
    "nice_ticks",          "cube_screen_bbox",     "project3d",            "solve_layout",
    "data_range",          "positive_range",       "paired_range",         "offset_range",
    "histogram",           "map_colors",           "scenes_to_gif",        "scenes_to_apng",
    "set_sans_serif",      "get_sans_serif",       "set_mathtext_fontset", "get_mathtext_fontset",
    "resolved_font_name",  "resolved_font_variants", "body_font_bytes",    "contour_lines",
    "contourf_image",      "hist2d",               "gaussian_kde",         "hexbin",
    "colormap_table",      "colormap_table_from_stops", "categorical_palette", "list_colormaps",
    "list_palettes",       "colormap_rgba_lut",    "srgb_to_oklab",        "oklab_to_srgb",
    "srgb_to_oklch",       "oklch_to_srgb",        "srgb_to_lab",          "lab_to_srgb",
    "srgb_to_xyz",         "xyz_to_srgb",          "srgb_to_linear",       "linear_to_srgb",
    "srgb_to_cam16ucs",    "cam16ucs_to_srgb",     "cam16ucs_distance",    "simulate_cvd",
    "cvd_safety_ratio",    "perceptual_uniformity",
};

// The binding layer's own refusal, so start-up reports a wrong value in the same words as a call does.
void set_not_an_instance(PyObject* given, const char* expected) {
    PyErr_SetString(PyExc_TypeError, quenlark::binding::not_an_instance_message(given, expected).c_str());
}

// Appends name to __all__ (created on first use), then sets the attribute.
int add_name(PyObject* module, PyObject* name, PyObject* value) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    // A missing __all__ shows up as AttributeError, which is cleared and replaced with a new empty
    // list; any other lookup error is passed up as -1.
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
        PyErr_Clear();
        all = PyRef::steal(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) < 0) return -1;
    } else if (!PyList_Check(all.get())) {
        set_not_an_instance(all.get(), "list");
        return -1;
    }
    if (PyList_Append(all.get(), name) < 0) return -1;
    return PyObject_SetAttr(module, name, value);
}

int module_exec(PyObject* module) {
    if (!PyModule_Check(module)) {
        set_not_an_instance(module, "module");
        return -1;
    }
    for (const char* cls : kClassOrder) {
        auto factory = quenlark::binding::class_factory(cls);
        // A name with no registered factory is skipped without an error, so that class is simply
        // absent from the module.
        if (!factory) continue;
        PyRef type = PyRef::steal(factory());
        if (!type) return -1;
        PyRef name = PyRef::steal(PyUnicode_FromString(cls));
        if (!name || add_name(module, name.get(), type.get()) < 0) return -1;
    }
    PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    // Method records must outlive the function objects: kept for the life of the process.
    static std::vector<PyMethodDef> defs = [] {
        std::vector<PyMethodDef> out;
        for (const auto* r : quenlark::binding::functions_in_order(kFunctionOrder))
            out.push_back(PyMethodDef{r->name.c_str(), reinterpret_cast<PyCFunction>(r->fn), r->flags, r->doc.c_str()});
        return out;
    }();
    for (PyMethodDef& def : defs) {
        // Each function is bound with the module as its self and the module name as its
        // __module__; the class argument is null because these are plain module-level functions.
        PyRef fn = PyRef::steal(PyCMethod_New(&def, module, module_name.get(), nullptr));
        if (!fn) return -1;
        // The attribute name is taken from the new function's __name__, so each function is stored
        // under its record name.
        PyRef name = PyRef::steal(PyObject_GetAttrString(fn.get(), "__name__"));
        if (!name) return -1;
        if (!PyUnicode_Check(name.get())) {
            set_not_an_instance(name.get(), "str");
            return -1;
        }
        if (add_name(module, name.get(), fn.get()) < 0) return -1;
    }
    return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// m_size 0 means the module keeps no per-module state, and the docstring is empty.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "_quenlark_core", "", 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

// Default visibility exports the symbol; the import system looks for PyInit_ followed by the
// module name.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__quenlark_core() {
    return PyModuleDef_Init(&kModule);
}

// Result classes of the grid layout solver: Rect, AxesLayout, Layout. Read-only; not creatable from Python.
#include "module/binding/registry.h"

namespace {

using namespace quenlark::binding;

PyObject* create_shell(const char* qualified_name) {
    PyType_Slot slots[] = {{0, nullptr}};
    PyType_Spec spec = {qualified_name, sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                        slots};
    return PyType_FromSpec(&spec);
}

template <const char* Name>
PyObject* cached() {
    static PyObject* type = nullptr;
    if (!type) type = create_shell(Name);
    Py_XINCREF(type);
    return type;
}

constexpr char kRect[] = "builtins.Rect";
constexpr char kAxesLayout[] = "builtins.AxesLayout";
constexpr char kLayout[] = "builtins.Layout";

const Registration kRegs[] = {
    register_class("Rect", cached<kRect>),
    register_class("AxesLayout", cached<kAxesLayout>),
    register_class("Layout", cached<kLayout>),
};

}  // namespace

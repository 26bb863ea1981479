// Result classes of the grid layout solver: Rect, AxesLayout, Layout. Read-only and not creatable from
// Python: the solver is their only source. Every attribute access hands out a new object, so nothing a
// caller does to one can reach the stored layout.
#include "module/entry/layout_classes.h"

#include <memory>
#include <string>

#include "common/format_number.h"
#include "module/binding/errors.h"
#include "module/binding/pyref.h"
#include "module/binding/registry.h"

namespace quenlark::entry {

namespace {

using quenlark::binding::check;
using quenlark::binding::PyRef;
using quenlark_layout::solve::AxesLayout;
using quenlark_layout::solve::Layout;
using quenlark_layout::solve::Rect;

// Defines the three read-only Python classes that carry the solver's result. Rect holds one
// rectangle by value. AxesLayout holds the eight rectangles of one axes by value. Layout owns a
// heap-allocated solver Layout and deletes it on deallocation. Each type is built from its
// PyType_Spec the first time its accessor runs, and is then kept in a global slot. The
// register_class entries hand out new references to these types. Getters convert on every read:
// Rect fields become new floats, AxesLayout fields become new Rect copies, and Layout.axes builds
// a fresh list of AxesLayout copies. new_layout_object is the only entry point from C++.
struct RectObject {
    PyObject_HEAD
    Rect value;
};

struct AxesLayoutObject {
    PyObject_HEAD
    AxesLayout value;
};

struct LayoutObject {
    PyObject_HEAD
    Layout* value;  // owned
};

// Py_TPFLAGS_DISALLOW_INSTANTIATION makes calling any of the three classes from Python raise
// TypeError, so instances come only from the new_* helpers in this file.
constexpr unsigned long kFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

// A type object, created once per process on first use and kept for its life (borrowed reference).
PyTypeObject* type_once(PyTypeObject** slot, PyType_Spec* spec) {
    // check turns a null result from PyType_FromSpec into a thrown error before the assignment, so
    // *slot stays null and a later call tries again.
    if (!*slot) *slot = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(spec)));
    return *slot;
}

// Defined with the type specs below.
PyTypeObject* rect_type();
PyTypeObject* axes_layout_type();
PyTypeObject* layout_type();

template <class Object>
Object* allocate(PyTypeObject* type) {
    // Allocates through the type's own tp_alloc with no extra items; check throws if allocation
    // fails, so the callers never see null.
    return reinterpret_cast<Object*>(check(type->tp_alloc(type, 0)));
}

// ---- Rect

PyObject* new_rect(const Rect& r) {
    RectObject* o = allocate<RectObject>(rect_type());
    // The rectangle is copied into the object, so the returned Rect is independent of the caller's
    // value.
    o->value = r;
    return reinterpret_cast<PyObject*>(o);
}

const Rect& rect_of(PyObject* self) { return reinterpret_cast<RectObject*>(self)->value; }

// The member pointer is a template argument, so each GetSet entry gets its own getter with the
// field fixed at compile time.
template <double Rect::*Field>
PyObject* rect_field(PyObject* self, void*) {
    return PyFloat_FromDouble(rect_of(self).*Field);
}

// x1 and y1 are computed on every read rather than stored; for example, x = 10 and w = 40 give x1
// = 50.
PyObject* rect_x1(PyObject* self, void*) { return PyFloat_FromDouble(rect_of(self).x + rect_of(self).w); }
PyObject* rect_y1(PyObject* self, void*) { return PyFloat_FromDouble(rect_of(self).y + rect_of(self).h); }

PyObject* rect_repr(PyObject* self) {
    return quenlark::binding::guarded([&] {
        const Rect& r = rect_of(self);
        // Each of the four fields goes through format_fixed with 2; the string is then copied into
        // a str using its explicit length.
        const std::string text = "Rect(x=" + format_fixed(r.x, 2) + ", y=" + format_fixed(r.y, 2) +
                                 ", w=" + format_fixed(r.w, 2) + ", h=" + format_fixed(r.h, 2) + ")";
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

// Every setter is null, so all six attributes are read-only. Because y1 = y + h is the bottom
// edge, y grows downward.
PyGetSetDef kRectGetSet[] = {
    {"x", rect_field<&Rect::x>, nullptr, "Left edge.", nullptr},
    {"y", rect_field<&Rect::y>, nullptr, "Top edge.", nullptr},
    {"w", rect_field<&Rect::w>, nullptr, "Width.", nullptr},
    {"h", rect_field<&Rect::h>, nullptr, "Height.", nullptr},
    {"x1", rect_x1, nullptr, "Right edge (x + w).", nullptr},
    {"y1", rect_y1, nullptr, "Bottom edge (y + h).", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kRectSlots[] = {
    {Py_tp_doc, const_cast<char*>("A rectangle in points: top-left corner (x, y) and size (w, h).")},
    {Py_tp_repr, reinterpret_cast<void*>(rect_repr)},
    {Py_tp_getset, kRectGetSet},
    {0, nullptr},
};

// The text before the last dot of the spec name sets the class's __module__, so these classes
// report themselves as builtins rather than as part of this extension module.
PyType_Spec kRectSpec = {"builtins.Rect", sizeof(RectObject), 0, kFlags, kRectSlots};
PyTypeObject* g_rect_type = nullptr;
PyTypeObject* rect_type() { return type_once(&g_rect_type, &kRectSpec); }

// ---- AxesLayout

PyObject* new_axes_layout(const AxesLayout& a) {
    AxesLayoutObject* o = allocate<AxesLayoutObject>(axes_layout_type());
    o->value = a;
    return reinterpret_cast<PyObject*>(o);
}

template <Rect AxesLayout::*Field>
PyObject* axes_rect(PyObject* self, void*) {
    return quenlark::binding::guarded(
        [&] { return new_rect(reinterpret_cast<AxesLayoutObject*>(self)->value.*Field); });
}

PyGetSetDef kAxesLayoutGetSet[] = {
    {"cell", axes_rect<&AxesLayout::cell>, nullptr, "The whole cell of the axes.", nullptr},
    {"plot", axes_rect<&AxesLayout::plot>, nullptr, "The plot area.", nullptr},
    {"title", axes_rect<&AxesLayout::title>, nullptr, "The title band.", nullptr},
    {"xlabel", axes_rect<&AxesLayout::xlabel>, nullptr, "The x label band.", nullptr},
    {"ylabel", axes_rect<&AxesLayout::ylabel>, nullptr, "The y label band.", nullptr},
    {"x_tick", axes_rect<&AxesLayout::x_tick>, nullptr, "The x tick band.", nullptr},
    {"y_tick", axes_rect<&AxesLayout::y_tick>, nullptr, "The y tick band.", nullptr},
    {"cbar", axes_rect<&AxesLayout::cbar>, nullptr, "The colorbar area.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kAxesLayoutSlots[] = {
    {Py_tp_doc, const_cast<char*>(
                    "The rectangles of one axes: cell, plot, title, xlabel, ylabel, x_tick, y_tick and cbar.")},
    {Py_tp_getset, kAxesLayoutGetSet},
    {0, nullptr},
};

PyType_Spec kAxesLayoutSpec = {"builtins.AxesLayout", sizeof(AxesLayoutObject), 0, kFlags, kAxesLayoutSlots};
PyTypeObject* g_axes_layout_type = nullptr;
PyTypeObject* axes_layout_type() { return type_once(&g_axes_layout_type, &kAxesLayoutSpec); }

// ---- Layout

const Layout& layout_of(PyObject* self) { return *reinterpret_cast<LayoutObject*>(self)->value; }

PyObject* layout_axes(PyObject* self, void*) {
    return quenlark::binding::guarded([&]() -> PyObject* {
        const auto& axes = layout_of(self).axes;
        // The list is pre-sized, and PyList_SET_ITEM steals each new AxesLayout reference. If
        // new_axes_layout throws partway, the PyRef drops the partly filled list, and its
        // still-null slots are skipped on deallocation.
        PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(axes.size()))));
        for (std::size_t i = 0; i < axes.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), new_axes_layout(axes[i]));
        // release hands the list's only reference to the caller.
        return list.release();
    });
}

PyObject* layout_suptitle(PyObject* self, void*) {
    return quenlark::binding::guarded([&] { return new_rect(layout_of(self).suptitle); });
}

PyObject* layout_legend(PyObject* self, void*) {
    return quenlark::binding::guarded([&] { return new_rect(layout_of(self).legend); });
}

// The type is read before tp_free, because self must not be touched afterwards. The final
// Py_DECREF drops the reference that every instance of a heap type holds on its type.
void layout_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    delete reinterpret_cast<LayoutObject*>(self)->value;
    type->tp_free(self);
    Py_DECREF(type);
}

PyGetSetDef kLayoutGetSet[] = {
    {"axes", layout_axes, nullptr, "The axes layouts, in solving order (a new list on every access).", nullptr},
    {"suptitle", layout_suptitle, nullptr, "The figure title band.", nullptr},
    {"legend", layout_legend, nullptr, "The legend column.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kLayoutSlots[] = {
    {Py_tp_doc, const_cast<char*>("A solved figure layout: the suptitle and legend areas and every axes layout.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(layout_dealloc)},
    {Py_tp_getset, kLayoutGetSet},
    {0, nullptr},
};

PyType_Spec kLayoutSpec = {"builtins.Layout", sizeof(LayoutObject), 0, kFlags, kLayoutSlots};
PyTypeObject* g_layout_type = nullptr;
PyTypeObject* layout_type() { return type_once(&g_layout_type, &kLayoutSpec); }

// ---- Creation

template <PyTypeObject* (*Type)()>
PyObject* new_type_reference() {
    // Each call returns a new reference to the type, creating the type on first use; module_exec
    // steals this reference from the class factory.
    return quenlark::binding::guarded([] {
        PyObject* type = reinterpret_cast<PyObject*>(Type());
        Py_INCREF(type);
        return type;
    });
}

// These only record a factory under each name; module.cpp's kClassOrder decides whether each class
// is added to the module and in what order.
[[maybe_unused]] const quenlark::binding::Registration kRegs[] = {
    quenlark::binding::register_class("Rect", new_type_reference<rect_type>),
    quenlark::binding::register_class("AxesLayout", new_type_reference<axes_layout_type>),
    quenlark::binding::register_class("Layout", new_type_reference<layout_type>),
};

}  // namespace

PyObject* new_layout_object(Layout layout) {
    // The Layout is moved into a unique_ptr first, so it is freed if allocate throws; the object
    // takes ownership only after allocation has succeeded.
    auto owned = std::make_unique<Layout>(std::move(layout));
    LayoutObject* o = allocate<LayoutObject>(layout_type());
    o->value = owned.release();
    return reinterpret_cast<PyObject*>(o);
}

}  // namespace quenlark::entry

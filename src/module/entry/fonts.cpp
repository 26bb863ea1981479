// Module functions for fonts: the sans-serif family list, the resolved body faces and the math font set.
#include "fonts/body_fonts.h"
#include "fonts/math_fonts.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"

namespace {

using namespace quenlark::binding;
namespace fonts = quenlark::fonts;

// Creates a new str from a length-delimited view, so the text need not end in a null.
PyObject* new_str(std::string_view s) {
    return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

const Signature kSetSansSerif{"set_sans_serif", {{"families"}}};

PyObject* set_sans_serif(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kSetSansSerif, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // The whole list is converted to std::strings before set_sans_serif sees it, so a bad
        // element fails before any change.
        fonts::set_sans_serif(a.get<std::vector<std::string>>(0));
        return none();
    });
}

PyObject* get_sans_serif(PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* {
        // The family list is copied out first, and each entry then becomes a new str in the same
        // order.
        const auto families = fonts::get_sans_serif();
        PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(families.size()))));
        for (std::size_t i = 0; i < families.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), new_str(families[i]));
        return list.release();
    });
}

PyObject* resolved_font_name(PyObject*, PyObject*) {
    // A default-constructed FaceStyle selects the regular face, which matches the "body" entry in
    // resolved_font_variants.
    return guarded([&]() -> PyObject* { return new_str(fonts::resolve_body(fonts::FaceStyle{}).family); });
}

PyObject* resolved_font_variants(PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* {
        struct Variant {
            const char* selector;
            fonts::FaceStyle style;
        };
        // Going by the selectors, the first flag pairs with "bold" and the second with "italic";
        // "body-bolditalic" sets both.
        constexpr Variant kVariants[4] = {{"body", {false, false}},
                                          {"body-bold", {true, false}},
                                          {"body-italic", {false, true}},
                                          {"body-bolditalic", {true, true}}};
        // The list length is fixed at 4 to match kVariants; the loop fills every slot.
        PyRef list = PyRef::steal(check(PyList_New(4)));
        for (std::size_t i = 0; i < 4; ++i) {
            // The PostScript name is copied into a std::string before the Python objects are made
            // from it.
            const std::string name = fonts::resolve_body(kVariants[i].style).postscript_name;
            PyRef selector = PyRef::steal(new_str(kVariants[i].selector));
            PyRef ps = PyRef::steal(new_str(name));
            // PyTuple_Pack takes its own references to both items. The PyRefs for selector and ps
            // still drop theirs at the end of each iteration, leaving the tuple as sole owner.
            PyObject* pair = check(PyTuple_Pack(2, selector.get(), ps.get()));
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
        }
        return list.release();
    });
}

PyObject* body_font_bytes(PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* {
        const auto face = fonts::resolve_body(fonts::FaceStyle{});
        // The font data is reached through a pointer that is dereferenced without a check; its
        // bytes are copied whole into a new bytes object.
        const auto& bytes = *face.font.data;
        return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<Py_ssize_t>(bytes.size())));
    });
}

const Signature kSetMathtextFontset{"set_mathtext_fontset", {{"name"}}};

PyObject* set_mathtext_fontset(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kSetMathtextFontset, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // The name is passed on as given; any check of it happens in fonts::set_mathtext_fontset.
        fonts::set_mathtext_fontset(a.get<std::string>(0));
        return none();
    });
}

PyObject* get_mathtext_fontset(PyObject*, PyObject*) {
    // Returns the active set's name as a new str.
    return guarded([&]() -> PyObject* { return new_str(fonts::get_mathtext_fontset()); });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_function(kSetSansSerif, set_sans_serif,
                      "Set the preferred sans-serif families, in order; an empty list restores the default."),
    register_noargs_function("get_sans_serif", get_sans_serif, "The preferred sans-serif family list."),
    register_noargs_function("resolved_font_name", resolved_font_name, "Family name of the resolved body face."),
    register_noargs_function("resolved_font_variants", resolved_font_variants,
                             "PostScript names of the four resolved body faces, by selector."),
    register_noargs_function("body_font_bytes", body_font_bytes, "The whole font file of the regular body face."),
    register_function(kSetMathtextFontset, set_mathtext_fontset, "Select the math font set: 'sans' or 'stix'."),
    register_noargs_function("get_mathtext_fontset", get_mathtext_fontset, "The active math font set."),
};

}  // namespace

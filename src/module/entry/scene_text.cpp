// Scene text methods: add_text, measure_text, font_vmetrics, text_decorations, missing_glyphs.
#include "fonts/body_fonts.h"
#include "fonts/fallback_faces.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "text/shape.h"
#include "text/vmetrics.h"
#include "typeset/scene_text.h"

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;
namespace data = quenlark::data;
namespace fonts = quenlark::fonts;
namespace typeset = quenlark::typeset;

// Same parameters as add_math, and the "..." default of color is filled in by add_text.
const Signature kAddText{"add_text",
                         {{"x"}, {"y"}, {"text"}, {"size"}, {"color", "..."}, {"font", "\"body\""}},
                         "Scene"};

PyObject* add_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kAddText, Borrow::Exclusive, self, args, nargs, kwnames, [](SceneBuilder& b, const Args& a) {
        const double x = a.get<double>(0);
        const double y = a.get<double>(1);
        const std::string text = a.get<std::string>(2);
        const float size = a.get<F32>(3);
        // The default color is opaque black, RGBA 0, 0, 0, 255, as in add_math.
        const auto color = a.get_or<quenlark_core::Color>(4, quenlark_core::Color{0, 0, 0, 255});
        const std::string font = a.get_or<std::string>(5, "body");
        // make_text_node builds exactly one node, which is wrapped as a quenlark_core::Node and
        // appended.
        b.push_node(quenlark_core::Node{typeset::make_text_node(x, y, text, size, color, font)});
        return none();
    });
}

const Signature kMeasureText{"measure_text", {{"text"}, {"size"}, {"font", "\"body\""}}, "Scene"};

// A shared borrow: only text shaping runs, and the builder is untouched.
PyObject* measure_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kMeasureText, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder&, const Args& a) {
        const std::string text = a.get<std::string>(0);
        const float size = a.get<F32>(1);
        const std::string font = a.get_or<std::string>(2, "body");
        // measure_text returns one advance width, which Python receives as a float.
        return check(PyFloat_FromDouble(typeset::measure_text(text, size, font)));
    });
}

const Signature kFontVmetrics{"font_vmetrics", {{"size"}, {"font", "\"body\""}}, "Scene"};

// The arguments are the size and the font kind. No text is involved.
PyObject* font_vmetrics(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kFontVmetrics, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder&, const Args& a) {
        const float size = a.get<F32>(0);
        const std::string font = a.get_or<std::string>(1, "body");
        // font_for_kind maps the font string to a face, and the metrics are then computed at the
        // given size.
        const auto m = quenlark_text::font_vmetrics(fonts::font_for_kind(font), size);
        // Returns three of the metric fields; text_decorations reads four others from the same
        // call.
        return check(Py_BuildValue("(ddd)", double{m.ascent}, double{m.descent}, double{m.line_gap}));
    });
}

const Signature kTextDecorations{"text_decorations", {{"size"}, {"font", "\"body\""}}, "Scene"};

PyObject* text_decorations(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kTextDecorations, Borrow::Shared, self, args, nargs, kwnames,
                        [](SceneBuilder&, const Args& a) {
                            const float size = a.get<F32>(0);
                            const std::string font = a.get_or<std::string>(1, "body");
                            // The same metrics call as font_vmetrics, so both methods agree for
                            // the same size and font.
                            const auto m = quenlark_text::font_vmetrics(fonts::font_for_kind(font), size);
                            // A four-float tuple in the order: underline offset, underline
                            // thickness, strikeout offset, strikeout thickness.
                            return check(Py_BuildValue("(dddd)", double{m.underline_offset},
                                                       double{m.underline_thickness}, double{m.strikeout_offset},
                                                       double{m.strikeout_thickness}));
                        });
}

const Signature kMissingGlyphs{"missing_glyphs", {{"text"}, {"font", "\"body\""}}, "Scene"};

PyObject* missing_glyphs(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kMissingGlyphs, Borrow::Shared, self, args, nargs, kwnames, [](SceneBuilder&, const Args& a) {
        const std::string text = a.get<std::string>(0);
        const std::string font = a.get_or<std::string>(1, "body");
        // uncovered_chars yields code points. Each becomes its own one-character str below, in the
        // order returned.
        const auto missing = typeset::uncovered_chars(text, font);
        PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(missing.size()))));
        for (std::size_t i = 0; i < missing.size(); ++i) {
            // The code point is copied into a local Py_UCS4 so that its address can be passed as a
            // one-element 4-byte-kind buffer.
            const Py_UCS4 c = missing[i];
            // As in math_unknown_commands, SET_ITEM steals the reference and every slot is filled
            // before release.
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                            check(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, &c, 1)));
        }
        return list.release();
    });
}

// Each register_method call runs while the array is initialized; the array is never read
// afterwards.
[[maybe_unused]] const Registration kRegs[] = {
    register_method(kAddText, add_text, "Append a text node: the text shaped in the selected face with fallbacks."),
    register_method(kMeasureText, measure_text, "Advance width of the text shaped in the selected face alone."),
    register_method(kFontVmetrics, font_vmetrics, "(ascent, descent, line_gap) of the selected face at the size."),
    register_method(kTextDecorations, text_decorations,
                    "(underline_offset, underline_thickness, strikeout_offset, strikeout_thickness) at the size."),
    register_method(kMissingGlyphs, missing_glyphs,
                    "Characters of the text that neither the selected face nor any fallback face covers."),
};

}  // namespace

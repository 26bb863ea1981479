// Colour conversions, vision-deficiency simulation and colormap scores.
#include <string>
#include <vector>

#include "color/colorspace.h"
#include "color/cvd.h"
#include "color/scores.h"
#include "color/srgb_curve.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/color_args.h"
#include "text/quoted_literal.h"

namespace {

using namespace quenlark::binding;
using quenlark_color::Rgb;
using quenlark_color::Vec3;
namespace colorspace = quenlark_color::colorspace;
namespace cvd = quenlark_color::cvd;

// One converter per direction: bytes in, floats out, and floats in, bytes out.
template <Vec3 (*Convert)(Rgb)>
PyObject* from_srgb(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Convert is fixed at compile time, so the lambda captures nothing. The first argument is
    // converted as a byte colour, and the result comes back as a tuple of three floats.
    return module_function(sig, args, nargs, kwnames,
                           [](const Args& a) -> PyObject* { return float_triple(Convert(a.get<Rgb>(0))); });
}

// This is the inverse direction: any three numbers in, and an sRGB byte triple out through
// rgb_tuple.
template <Rgb (*Convert)(const Vec3&)>
PyObject* to_srgb(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Each instantiation has its own lambda, but all of them share the binding and error handling
    // of module_function.
    return module_function(sig, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        return rgb_tuple(Convert(a.get<std::array<double, 3>>(0)));
    });
}

// Each use defines a Signature kSig_<name> with one required parameter, and a fast-call entry
// point py_<name> that forwards to from_srgb or to_srgb with the conversion function as a template
// argument. For example, the srgb_to_lab line yields kSig_srgb_to_lab and py_srgb_to_lab, which
// the registration table below refers to.
#define QUENLARK_CONVERSION(name, param, direction, fn)                                          \
    const Signature kSig_##name{#name, {{param}}};                                               \
    PyObject* py_##name(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) { \
        return direction<fn>(kSig_##name, args, nargs, kwnames);                                 \
    }

// The parameter name appears only in the text signature and in binding errors. For example, the
// xyz_to_srgb line gives the signature "xyz_to_srgb(xyz)".
QUENLARK_CONVERSION(srgb_to_linear, "rgb", from_srgb, quenlark_color::rgb_to_linear)
QUENLARK_CONVERSION(linear_to_srgb, "rgb", to_srgb, quenlark_color::linear_to_rgb)
QUENLARK_CONVERSION(srgb_to_xyz, "rgb", from_srgb, colorspace::srgb_to_xyz)
QUENLARK_CONVERSION(xyz_to_srgb, "xyz", to_srgb, colorspace::xyz_to_srgb)
QUENLARK_CONVERSION(srgb_to_lab, "rgb", from_srgb, colorspace::srgb_to_lab)
QUENLARK_CONVERSION(lab_to_srgb, "lab", to_srgb, colorspace::lab_to_srgb)
QUENLARK_CONVERSION(srgb_to_oklab, "rgb", from_srgb, colorspace::srgb_to_oklab)
QUENLARK_CONVERSION(oklab_to_srgb, "lab", to_srgb, colorspace::oklab_to_srgb)
QUENLARK_CONVERSION(srgb_to_oklch, "rgb", from_srgb, colorspace::srgb_to_oklch)
QUENLARK_CONVERSION(oklch_to_srgb, "lch", to_srgb, colorspace::oklch_to_srgb)
QUENLARK_CONVERSION(srgb_to_cam16ucs, "rgb", from_srgb, colorspace::srgb_to_cam16ucs)
QUENLARK_CONVERSION(cam16ucs_to_srgb, "ucs", to_srgb, colorspace::cam16ucs_to_srgb)

#undef QUENLARK_CONVERSION

cvd::CvdKind kind_or_throw(const std::string& name) {
    // An unparsed name becomes a ValueError with the name quoted as a literal. It is thrown as a
    // quenlark ValueError, so guarded turns it into the Python ValueError.
    const auto kind = cvd::parse_kind(name);
    if (!kind) throw quenlark::ValueError("unknown CVD kind " + quenlark_text::quoted_literal(name));
    return *kind;
}

// Both parameters are required, so the docstring reads "simulate_cvd(rgb, kind)".
const Signature kSimulateCvd{"simulate_cvd", {{"rgb"}, {"kind"}}};
PyObject* py_simulate_cvd(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kSimulateCvd, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // The colour is converted before the kind, so when both are wrong the colour error is the
        // one reported.
        const Rgb rgb = a.get<Rgb>(0);
        const cvd::CvdKind kind = kind_or_throw(a.get<std::string>(1));
        return rgb_tuple(cvd::simulate(rgb, kind));
    });
}

const Signature kDistance{"cam16ucs_distance", {{"a"}, {"b"}}};
PyObject* py_cam16ucs_distance(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kDistance, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const Rgb p = a.get<Rgb>(0);
        const Rgb q = a.get<Rgb>(1);
        // check turns a failed float allocation into PyErrorSet, leaving the pending MemoryError
        // for guarded to describe.
        return check(PyFloat_FromDouble(colorspace::cam16ucs_distance(p, q)));
    });
}

const Signature kSafety{"cvd_safety_ratio", {{"table"}, {"kind"}}};
PyObject* py_cvd_safety_ratio(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kSafety, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // The table is converted as a list of byte colours before the kind is parsed. The score
        // itself is computed in the scores code.
        const auto table = a.get<std::vector<Rgb>>(0);
        const cvd::CvdKind kind = kind_or_throw(a.get<std::string>(1));
        return check(PyFloat_FromDouble(quenlark_color::scores::cvd_safety_ratio(table, kind)));
    });
}

const Signature kUniformity{"perceptual_uniformity", {{"table"}}};
PyObject* py_perceptual_uniformity(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kUniformity, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        // Any length the converter accepts is passed straight to the score, with no check here.
        const auto table = a.get<std::vector<Rgb>>(0);
        return check(PyFloat_FromDouble(quenlark_color::scores::perceptual_uniformity(table)));
    });
}

// The array exists only for the side effect of registering. The order here does not set the
// module's order, which start-up takes from its own list.
[[maybe_unused]] const Registration kRegs[] = {
    register_function(kSig_srgb_to_linear, py_srgb_to_linear,
                      "Decode an sRGB byte colour to linear-light channels in [0, 1]."),
    register_function(kSig_linear_to_srgb, py_linear_to_srgb, "Encode linear-light channels to an sRGB byte colour."),
    register_function(kSig_srgb_to_xyz, py_srgb_to_xyz, "Convert an sRGB byte colour to CIE XYZ (D65, Y of white 1)."),
    register_function(kSig_xyz_to_srgb, py_xyz_to_srgb, "Convert CIE XYZ (D65, Y of white 1) to an sRGB byte colour."),
    register_function(kSig_srgb_to_lab, py_srgb_to_lab, "Convert an sRGB byte colour to CIELAB (D65)."),
    register_function(kSig_lab_to_srgb, py_lab_to_srgb, "Convert CIELAB (D65) to an sRGB byte colour."),
    register_function(kSig_srgb_to_oklab, py_srgb_to_oklab, "Convert an sRGB byte colour to Oklab."),
    register_function(kSig_oklab_to_srgb, py_oklab_to_srgb, "Convert Oklab to an sRGB byte colour."),
    register_function(kSig_srgb_to_oklch, py_srgb_to_oklch, "Convert an sRGB byte colour to Oklch (hue in degrees)."),
    register_function(kSig_oklch_to_srgb, py_oklch_to_srgb, "Convert Oklch (hue in degrees) to an sRGB byte colour."),
    register_function(kSig_srgb_to_cam16ucs, py_srgb_to_cam16ucs,
                      "Convert an sRGB byte colour to CAM16-UCS (J', M', h in degrees)."),
    register_function(kSig_cam16ucs_to_srgb, py_cam16ucs_to_srgb,
                      "Convert CAM16-UCS (J', M', h in degrees) to an sRGB byte colour."),
    register_function(kDistance, py_cam16ucs_distance, "Euclidean distance of two sRGB byte colours in CAM16-UCS."),
    register_function(kSimulateCvd, py_simulate_cvd,
                      "Simulate how a colour looks under protanopia, deuteranopia or tritanopia."),
    register_function(kSafety, py_cvd_safety_ratio,
                      "Share of a colormap's least CAM16-UCS distance that survives a vision deficiency."),
    register_function(kUniformity, py_perceptual_uniformity,
                      "Relative spread of a colormap's CAM16-UCS steps (0 for perfectly even steps)."),
};

}  // namespace

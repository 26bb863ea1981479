// The colormap and palette registry, tables from stops and RGBA lookup tables.
#include <optional>
#include <string>
#include <string_view>
#include <array>
#include <memory>
#include <vector>

#include "color/interp.h"
#include "color/registry.h"
#include "data/map_colors.h"
#include "module/binding/gil.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"
#include "module/entry/color_args.h"

namespace {

using namespace quenlark::binding;
using quenlark_color::Rgb;
namespace registry = quenlark_color::registry;
namespace interp = quenlark_color::interp;

PyObject* string_list(const std::vector<std::string_view>& names) {
    PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(names.size()))));
    for (std::size_t i = 0; i < names.size(); ++i) {
        PyObject* s = check(PyUnicode_FromStringAndSize(names[i].data(), static_cast<Py_ssize_t>(names[i].size())));
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    return list.release();
}

const Signature kColormapTable{"colormap_table", {{"name"}}};
PyObject* py_colormap_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kColormapTable, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto table = registry::colormap_table(a.get<std::string>(0));
        if (!table) return none();
        return rgb_list(*table);
    });
}

const Signature kListColormaps{"list_colormaps", {{"category", "None"}}};
PyObject* py_list_colormaps(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kListColormaps, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto category = a.get<std::optional<std::string>>(0);
        return string_list(registry::list_colormaps(category ? std::optional<std::string_view>(*category)
                                                             : std::nullopt));
    });
}

PyObject* py_list_palettes(PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* { return string_list(registry::list_palettes()); });
}

const Signature kCategoricalPalette{"categorical_palette", {{"name"}}};
PyObject* py_categorical_palette(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kCategoricalPalette, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto colors = registry::categorical_palette(a.get<std::string>(0));
        if (!colors) return none();
        return rgb_list(*colors);
    });
}

const Signature kFromStops{"colormap_table_from_stops", {{"stops"}, {"space"}}};
PyObject* py_colormap_table_from_stops(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kFromStops, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto stops = a.get<std::vector<interp::Stop>>(0);
        const auto space = interp::parse_space(a.get<std::string>(1));
        return rgb_list(interp::table_from_stops(stops, space));
    });
}

const Signature kRgbaLut{"colormap_rgba_lut", {{"table"}, {"alpha"}}};
PyObject* py_colormap_rgba_lut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kRgbaLut, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto table = a.get<std::vector<Rgb>>(0);
        const double alpha = a.get<double>(1);
        if (table.size() != 256) throw quenlark::ValueError("colormap_rgba_lut needs exactly 256 entries");
        const auto lut = interp::rgba_lut(table, alpha);
        return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(lut.data()),
                                               static_cast<Py_ssize_t>(lut.size())));
    });
}

// Colours come from a 256-entry table, so a long result repeats at most 257 distinct colours (with the
// transparent one): equal colours share one immutable tuple, which saves building a million of them. The
// open-addressed table has room for four times that many, so probing always ends.
class RgbaTupleCache {
public:
    PyObject* get(const quenlark_core::Color& c) {
        const std::uint32_t key = std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a;
        std::size_t slot = (key * 2654435761u) >> (32 - kBits);
        while (slots_[slot].tuple && slots_[slot].key != key) slot = (slot + 1) & (kSlots - 1);
        Slot& s = slots_[slot];
        if (!s.tuple) {
            if (++used_ > kSlots / 2) throw quenlark::InternalError("too many distinct colours");
            s.key = key;
            s.tuple = PyRef::steal(check(Py_BuildValue("(iiii)", int{c.r}, int{c.g}, int{c.b}, int{c.a})));
        }
        return Py_NewRef(s.tuple.get());
    }

private:
    static constexpr std::size_t kBits = 10;
    static constexpr std::size_t kSlots = std::size_t{1} << kBits;
    struct Slot {
        std::uint32_t key = 0;
        PyRef tuple;
    };
    std::array<Slot, kSlots> slots_;
    std::size_t used_ = 0;
};

PyObject* rgba_list(const std::vector<quenlark_core::Color>& colors) {
    PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(colors.size()))));
    auto cache = std::make_unique<RgbaTupleCache>();
    for (std::size_t i = 0; i < colors.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), cache->get(colors[i]));
    return list.release();
}

const Signature kMapColors{"map_colors", {{"values"}, {"lut"}, {"vmin"}, {"vmax"}, {"norm"}}};
PyObject* py_map_colors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kMapColors, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto values = a.get<F64Data>(0);
        const auto lut = a.get<ByteList>(1);
        const double vmin = a.get<double>(2);
        const double vmax = a.get<double>(3);
        const std::string norm = a.get<std::string>(4);
        const auto colors = without_gil(
            [&] { return quenlark::data::map_colors(values.values(), lut.bytes, vmin, vmax, norm); });
        return rgba_list(colors);
    });
}

[[maybe_unused]] const Registration kRegs[] = {
    register_function(kColormapTable, py_colormap_table,
                      "The 256 (r, g, b) entries of a built-in colormap; a name ending in \"_r\" gives it reversed. "
                      "None for an unknown name."),
    register_function(kListColormaps, py_list_colormaps,
                      "Names of the built-in colormaps, all or those of one category."),
    register_noargs_function("list_palettes", py_list_palettes, "Names of the built-in categorical palettes."),
    register_function(kCategoricalPalette, py_categorical_palette,
                      "The (r, g, b) colours of a built-in categorical palette, or None for an unknown name."),
    register_function(kFromStops, py_colormap_table_from_stops,
                      "A 256-entry colormap table interpolated between (position, (r, g, b)) stops in a colour "
                      "space: \"oklab\" (default), \"lab\", \"linear\" or \"srgb\"."),
    register_function(kRgbaLut, py_colormap_rgba_lut,
                      "The 1024-byte RGBA lookup table of a 256-entry table with one alpha."),
    register_function(kMapColors, py_map_colors,
                      "Map values to (r, g, b, a) colours through a norm (\"linear\", \"log\", \"logit\", "
                      "\"symlog\") and an RGBA lookup table, as colormapped images do."),
};

}  // namespace

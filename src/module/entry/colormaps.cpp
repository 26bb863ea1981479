// The colormap and palette registry, tables from stops and RGBA lookup tables.
#include <optional>
#include <string>
#include <string_view>
#include <array>
#include <memory>
#include <vector>

#include "color/interp.h"
#include "color/registry.h"
#include "data/color_mapper.h"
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

// Builds a new Python list of str, one per name, in the given order. The list stays owned by the
// PyRef until `release` hands the reference to the caller.
PyObject* string_list(const std::vector<std::string_view>& names) {
    PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(names.size()))));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The length is passed explicitly, so the string_view does not need a terminating null.
        PyObject* s = check(PyUnicode_FromStringAndSize(names[i].data(), static_cast<Py_ssize_t>(names[i].size())));
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    return list.release();
}

// One required parameter, "name", read as a std::string at index 0.
const Signature kColormapTable{"colormap_table", {{"name"}}};
PyObject* py_colormap_table(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kColormapTable, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto table = registry::colormap_table(a.get<std::string>(0));
        // An empty optional from the registry becomes None rather than an error.
        if (!table) return none();
        return rgb_list(*table);
    });
}

// The "None" default makes "category" optional; it is read as an optional string.
const Signature kListColormaps{"list_colormaps", {{"category", "None"}}};
PyObject* py_list_colormaps(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kListColormaps, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto category = a.get<std::optional<std::string>>(0);
        // The string_view points into `category`, which outlives the call, so the registry only
        // sees borrowed text.
        return string_list(registry::list_colormaps(category ? std::optional<std::string_view>(*category)
                                                             : std::nullopt));
    });
}

// Takes no arguments, so it uses the two-pointer form with no Signature.
PyObject* py_list_palettes(PyObject*, PyObject*) {
    return guarded([&]() -> PyObject* { return string_list(registry::list_palettes()); });
}

const Signature kCategoricalPalette{"categorical_palette", {{"name"}}};
PyObject* py_categorical_palette(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kCategoricalPalette, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto colors = registry::categorical_palette(a.get<std::string>(0));
        // An unknown palette name gives None, as in colormap_table.
        if (!colors) return none();
        return rgb_list(*colors);
    });
}

// Both parameters are required here. "stops" is converted element by element through
// Converter<Stop>, so each stop must be a 2-tuple (float, 3-tuple of bytes).
const Signature kFromStops{"colormap_table_from_stops", {{"stops"}, {"space"}}};
PyObject* py_colormap_table_from_stops(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kFromStops, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto stops = a.get<std::vector<interp::Stop>>(0);
        // The space name is parsed before interpolation starts, so a bad name fails before any
        // table is built.
        const auto space = interp::parse_space(a.get<std::string>(1));
        return rgb_list(interp::table_from_stops(stops, space));
    });
}

const Signature kRgbaLut{"colormap_rgba_lut", {{"table"}, {"alpha"}}};
PyObject* py_colormap_rgba_lut(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kRgbaLut, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto table = a.get<std::vector<Rgb>>(0);
        const double alpha = a.get<double>(1);
        // The size is checked before rgba_lut runs; with 256 entries the bytes object is
        // `lut.size()` long, 1024 if each entry gives four bytes.
        if (table.size() != 256) throw quenlark::ValueError("colormap_rgba_lut needs exactly 256 entries");
        const auto lut = interp::rgba_lut(table, alpha);
        return check(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(lut.data()),
                                               static_cast<Py_ssize_t>(lut.size())));
    });
}

// A new list of the (r, g, b, a) tuples of lookup-table entries (ColorMapper::kNoEntry: (0, 0, 0, 0)). A
// long list repeats at most 257 distinct tuples, so each is built once, when first needed, and shared.
PyObject* rgba_list(const std::vector<std::uint16_t>& entries, std::span<const std::uint8_t> lut) {
    // There are kNoEntry + 1 slots, so every entry value from 0 to kNoEntry indexes its own cache
    // slot.
    std::array<PyRef, quenlark::data::ColorMapper::kNoEntry + 1> tuples;
    auto tuple_of_entry = [&](std::uint16_t entry) {
        PyRef& t = tuples[entry];
        if (!t) {
            const std::uint8_t none[4] = {0, 0, 0, 0};
            // A real entry reads four bytes starting at 4 * entry; for example, entry 3 reads
            // bytes 12 to 15. Entries are not range-checked here, so `lut` must hold at least 4 *
            // (entry + 1) bytes.
            const std::uint8_t* c = entry == quenlark::data::ColorMapper::kNoEntry ? none : lut.data() + 4 * entry;
            t = PyRef::steal(check(PyTuple_New(4)));
            for (Py_ssize_t k = 0; k < 4; ++k) PyTuple_SET_ITEM(t.get(), k, check(PyLong_FromLong(c[k])));
        }
        // Py_NewRef gives the list its own reference while the cache keeps one; the cached
        // references are dropped when `tuples` is destroyed at return.
        return Py_NewRef(t.get());
    };
    PyRef list = PyRef::steal(check(PyList_New(static_cast<Py_ssize_t>(entries.size()))));
    for (std::size_t i = 0; i < entries.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), tuple_of_entry(entries[i]));
    return list.release();
}

// All five parameters are required and read by position, 0 to 4.
const Signature kMapColors{"map_colors", {{"values"}, {"lut"}, {"vmin"}, {"vmax"}, {"norm"}}};
PyObject* py_map_colors(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return module_function(kMapColors, args, nargs, kwnames, [](const Args& a) -> PyObject* {
        const auto values = a.get<F64Data>(0);
        const auto lut = a.get<ByteList>(1);
        const double vmin = a.get<double>(2);
        const double vmax = a.get<double>(3);
        const std::string norm = a.get<std::string>(4);
        // Every argument is converted before this call, because conversion touches Python objects.
        // The mapping itself runs inside without_gil.
        const auto entries = without_gil(
            [&] { return quenlark::data::map_color_entries(values.values(), lut.bytes, vmin, vmax, norm); });
        // The same lut bytes serve both the mapping and the tuple lookup, so every entry indexes
        // the table that produced it.
        return rgba_list(entries, lut.bytes);
    });
}

// The array is never read. Building it at static initialisation runs each register call, which is
// its only purpose.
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

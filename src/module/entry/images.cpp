// Scene method: add_colormapped_image.
#include "data/colormapped_image.h"
#include "module/binding/registry.h"
#include "module/binding/scene_object.h"

namespace {

using namespace quenlark::binding;
using quenlark::data::SceneBuilder;
using quenlark_core::Node;

const Signature kAddColormapped{"add_colormapped_image",
                                {{"values"},
                                 {"width"},
                                 {"height"},
                                 {"vmin"},
                                 {"vmax"},
                                 {"lut"},
                                 {"origin_upper"},
                                 {"x"},
                                 {"y"},
                                 {"w"},
                                 {"h"},
                                 {"norm", "\"linear\""},
                                 {"flip_x", "False"}},
                                "Scene"};

// Parameter positions are: values 0, width 1, height 2, vmin 3, vmax 4, lut 5, origin_upper 6, x
// to h 7 to 10, norm 11, flip_x 12.
PyObject* add_colormapped_image(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return scene_method(kAddColormapped, Borrow::Exclusive, self, args, nargs, kwnames,
                        [](SceneBuilder& b, const Args& a) {
                            // The values are read where they lie, unless converting a later argument could
                            // run Python code that changes them.
                            F64View values = a.get_view(0);
                            // own() runs before index 1 is converted, so the copy is taken before
                            // any later conversion could run Python code.
                            if (!a.plain_from(1)) values.own();
                            quenlark::data::FieldLayout layout;
                            layout.width = a.get<std::uint32_t>(1);
                            layout.height = a.get<std::uint32_t>(2);
                            quenlark::data::Colormapping mapping;
                            mapping.vmin = a.get<double>(3);
                            mapping.vmax = a.get<double>(4);
                            const ByteList lut = a.get<ByteList>(5);
                            // The lut bytes are copied into `mapping`, because the mapping is
                            // moved into the image and must not depend on the ByteList.
                            mapping.lut.assign(lut.bytes.begin(), lut.bytes.end());
                            layout.origin_upper = a.get<bool>(6);
                            // x, y, w and h are not used to build the image; they only place it
                            // through place_image.
                            const double x = a.get<double>(7), y = a.get<double>(8);
                            const double w = a.get<double>(9), h = a.get<double>(10);
                            // When the caller omits norm, "linear" is used. The norm is stored in
                            // the mapping only after flip_x has been read.
                            const std::string norm = a.get_or<std::string>(11, "linear");
                            layout.flip_x = a.get_or<bool>(12, false);
                            mapping.norm = norm;
                            auto image =
                                quenlark::data::colormapped_image(values.numbers(), layout, std::move(mapping));
                            b.push_node(Node{quenlark::data::place_image(std::move(image), x, y, w, h)});
                            return none();
                        });
}

// Only the initialiser matters: it registers add_colormapped_image on Scene when statically
// initialised.
[[maybe_unused]] const Registration kReg = register_method(
    kAddColormapped, add_colormapped_image,
    "Append an image of width x height values coloured through the norm, vmin/vmax and a 256-entry RGBA lookup "
    "table, keeping the normalised field for resampling.");

}  // namespace

// Reading the data-to-device map of the fast paths from a call's arguments.
#pragma once

#include <string>

#include "data/device_map.h"
#include "module/binding/args.h"

namespace quenlark::binding {

// The four floats ax, bx, ay, by starting at parameter `first`, with linear scales.
inline quenlark::data::DeviceMap affine_args(const Args& a, std::size_t first) {
    quenlark::data::DeviceMap map;
    map.ax = a.get<double>(first);
    map.bx = a.get<double>(first + 1);
    map.ay = a.get<double>(first + 2);
    map.by = a.get<double>(first + 3);
    return map;
}

// The scale names x_scale, y_scale at parameters `first` and `first + 1` (default "linear").
inline void scale_args(const Args& a, std::size_t first, quenlark::data::DeviceMap& map) {
    map.sx = quenlark::data::ScaleFn::parse(a.get_or<std::string>(first, "linear"));
    map.sy = quenlark::data::ScaleFn::parse(a.get_or<std::string>(first + 1, "linear"));
}

}  // namespace quenlark::binding

// The data-to-device map of the fast paths: an axis scale per coordinate, then an affine map per axis.
#pragma once

#include <cmath>

#include "core/scene.h"
#include "data/scale_fn.h"

namespace quenlark::data {

struct DeviceMap {
    double ax = 1.0, bx = 0.0, ay = 1.0, by = 0.0;
    ScaleFn sx, sy;

    quenlark_core::Point operator()(double x, double y) const { return {bx + ax * sx(x), by + ay * sy(y)}; }
};

inline bool is_finite(quenlark_core::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace quenlark::data

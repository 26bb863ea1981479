// One-pass polyline simplification in device space.
#pragma once

#include <span>
#include <vector>

#include "core/scene.h"

namespace quenlark::module {

// Appends the simplified run to `out`. Points are absorbed while the path they lie on deviates at most
// `threshold` to the left plus right of the current direction and does not turn back behind its origin;
// the first and last points are always kept, only points of the run are emitted, never reordered.
// A threshold <= 0 keeps every point.
void simplify_run(std::span<const quenlark_core::Point> run, double threshold, std::vector<quenlark_core::Point>& out);

}  // namespace quenlark::module

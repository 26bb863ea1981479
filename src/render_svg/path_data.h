// A BezierPath spelt as SVG path data: absolute commands, coordinates as stored, three decimals.
#pragma once

#include <string>

#include "core/scene.h"

namespace quenlark::svg {

std::string path_data(const quenlark_core::BezierPath& path);
void append_path_data(std::string& out, const quenlark_core::BezierPath& path);

}  // namespace quenlark::svg

// Colormap quality scores, measured as distances in CAM16-UCS.
#pragma once

#include <span>

#include "color/cvd.h"
#include "color/rgb.h"

namespace quenlark_color::scores {

// How much of the table's least pairwise distinguishability survives the deficiency, in [0, 1], over at
// most 16 evenly spread samples. NaN for fewer than two entries; 1.0 when no two samples differ.
double cvd_safety_ratio(std::span<const Rgb> table, cvd::CvdKind kind);

// Population standard deviation of the steps between neighbouring entries over their mean; 0 for even steps.
double perceptual_uniformity(std::span<const Rgb> table);

}  // namespace quenlark_color::scores

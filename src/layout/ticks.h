// "Nice" major ticks of a linear axis with fixed-point labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenlark_layout::ticks {

struct Tick {
    double value;
    std::string label;
};

// Budgets above this count as this: a larger one could ask for billions of ticks.
inline constexpr std::uint32_t kMaxTickBudget = 10000;

// The ticks of the interval between vmin and vmax (either order), ascending, at a step of 1, 2, 2.5 or 5
// times a power of ten chosen so that about max_ticks ticks fit. No two ticks share a value or a label: where
// cleaning or the label precision would repeat one, fewer ticks are returned (at worst the bounds).
std::vector<Tick> nice_ticks(double vmin, double vmax, std::uint32_t max_ticks);

// The step for a span and a tick budget n (exposed for tests).
double nice_step(double span, double n);

// Digits after the point in the labels of ticks at this step, 0 to 17 (exposed for tests).
int label_decimals(double step);

}  // namespace quenlark_layout::ticks

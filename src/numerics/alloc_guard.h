// The guard of the large numeric outputs (histograms, hexbin, filled-contour images): the shared
// allocation limit with the advice that fits them.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::numerics {

// "<what> would allocate <detail> (<GB> GB, limit 4 GB); reduce the resolution or the bin count".
std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes);

// Throws quenlark::MemoryError with that message when `bytes` exceeds 4e9 (exactly 4e9 passes).
void check_alloc(std::string_view what, std::string_view detail, double bytes);

}  // namespace quenlark::numerics

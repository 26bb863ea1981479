// The guard of the large numeric outputs: refuses, before anything is allocated, an output whose estimated
// size exceeds the limit, with a MemoryError that says what was asked for.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::module {

// Outputs above this many bytes are refused; exactly this many pass.
inline constexpr double kAllocLimitBytes = 4e9;

// "<what> would allocate <detail> (<GB> GB, limit 4 GB); reduce the resolution or the bin count".
std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes);

// Throws quenlark::MemoryError when `bytes` exceeds the limit. `bytes` is a double so that callers can
// estimate sizes whose exact product would overflow 64 bits.
void check_alloc(std::string_view what, std::string_view detail, double bytes);

}  // namespace quenlark::module

// The one limit on large outputs: a request above it is refused, before anything is allocated, with a
// MemoryError that says what was asked for and how to ask for less.
#pragma once

#include <string>
#include <string_view>

namespace quenlark {

// Outputs above this many bytes are refused; exactly this many pass.
inline constexpr double kAllocLimitBytes = 4e9;

// "<what> would allocate <detail> (<GB> GB, limit 4 GB); <advice>", the size in GB with one decimal.
std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes,
                                  std::string_view advice);

// "<what> could not allocate <detail> (<GB> GB): out of memory": the host had no memory for an output that
// the limit let through.
std::string alloc_failure_message(std::string_view what, std::string_view detail, double bytes);

// Throws quenlark::MemoryError with the refusal message when `bytes` exceeds the limit. `bytes` is a double so
// that callers can estimate sizes whose exact product would overflow 64 bits.
void check_alloc_limit(std::string_view what, std::string_view detail, double bytes, std::string_view advice);

}  // namespace quenlark

/*
 * Binds the numeric outputs' allocation checks to the shared limit functions with one piece of
 * advice. Its GuardedOutput checks the estimated size when it is built, and turns a later
 * out-of-memory failure into a MemoryError with the same description.
 */
#include "numerics/alloc_guard.h"

#include <utility>

#include "common/alloc_limit.h"
#include "common/errors.h"

namespace quenlark::numerics {

namespace {

constexpr std::string_view kAdvice = "reduce the resolution or the bin count";

}  // namespace

std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes) {
    return quenlark::alloc_refusal_message(what, detail, bytes, kAdvice);
}

void check_alloc(std::string_view what, std::string_view detail, double bytes) {
    quenlark::check_alloc_limit(what, detail, bytes, kAdvice);
}

GuardedOutput::GuardedOutput(std::string_view what, std::string detail, double bytes)
    : what_(what), detail_(std::move(detail)), bytes_(bytes) {
    // Because the check runs in the constructor, an oversized output throws before any allocate
    // call runs.
    check_alloc(what_, detail_, bytes_);
}

void GuardedOutput::throw_out_of_memory() const {
    throw MemoryError(quenlark::alloc_failure_message(what_, detail_, bytes_));
}

}  // namespace quenlark::numerics

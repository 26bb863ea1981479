#include "numerics/alloc_guard.h"

#include "common/alloc_limit.h"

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

}  // namespace quenlark::numerics

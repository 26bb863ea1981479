#include "module/alloc_guard.h"

#include <charconv>

#include "common/errors.h"

namespace quenlark::module {

namespace {

// Fixed notation with one decimal, correctly rounded from the binary value (ties to even).
std::string one_decimal(double v) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

}  // namespace

std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes) {
    std::string msg;
    msg += what;
    msg += " would allocate ";
    msg += detail;
    msg += " (";
    msg += one_decimal(bytes / 1e9);
    msg += " GB, limit 4 GB); reduce the resolution or the bin count";
    return msg;
}

void check_alloc(std::string_view what, std::string_view detail, double bytes) {
    if (bytes > kAllocLimitBytes) throw MemoryError(alloc_refusal_message(what, detail, bytes));
}

}  // namespace quenlark::module

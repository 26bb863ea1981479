/*
 * Builds the refusal and out-of-memory messages for oversized outputs and throws MemoryError when
 * a request is above the 4 GB limit. Both messages share the prefix made by sized_request.
 */
#include "common/alloc_limit.h"

#include "common/errors.h"
#include "common/format_number.h"

namespace quenlark {

namespace {

// "<what> <verb> <detail> (<GB> GB", the size in GB with one decimal.
std::string sized_request(std::string_view what, std::string_view verb, std::string_view detail, double bytes) {
    std::string msg(what);
    msg += ' ';
    msg += verb;
    msg += ' ';
    msg += detail;
    msg += " (";
    // Bytes are divided by 1e9, not 2^30, so 6e9 bytes read as 6.0 GB.
    msg += format_fixed(bytes / 1e9, 1);
    msg += " GB";
    // The parenthesis is left open; each caller closes it with its own ending.
    return msg;
}

}  // namespace

std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes,
                                  std::string_view advice) {
    std::string msg = sized_request(what, "would allocate", detail, bytes);
    msg += ", limit 4 GB); ";
    msg += advice;
    return msg;
}

std::string alloc_failure_message(std::string_view what, std::string_view detail, double bytes) {
    return sized_request(what, "could not allocate", detail, bytes) + "): out of memory";
}

void check_alloc_limit(std::string_view what, std::string_view detail, double bytes, std::string_view advice) {
    // The comparison is strict, so a request of exactly 4e9 bytes passes.
    if (bytes > kAllocLimitBytes) throw MemoryError(alloc_refusal_message(what, detail, bytes, advice));
}

}  // namespace quenlark

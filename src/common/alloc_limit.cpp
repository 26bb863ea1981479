#include "common/alloc_limit.h"

#include "common/errors.h"
#include "common/format_number.h"

namespace quenlark {

std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes,
                                  std::string_view advice) {
    std::string msg(what);
    msg += " would allocate ";
    msg += detail;
    msg += " (";
    msg += format_fixed(bytes / 1e9, 1);
    msg += " GB, limit 4 GB); ";
    msg += advice;
    return msg;
}

void check_alloc_limit(std::string_view what, std::string_view detail, double bytes, std::string_view advice) {
    if (bytes > kAllocLimitBytes) throw MemoryError(alloc_refusal_message(what, detail, bytes, advice));
}

}  // namespace quenlark

/*
 * Builds the out-of-bounds message from both numbers and throws it as an InternalError.
 */
#include "common/errors.h"

namespace quenlark {

void throw_index_out_of_bounds(std::size_t len, std::size_t index) {
    throw InternalError("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                        std::to_string(index));
}

}  // namespace quenlark

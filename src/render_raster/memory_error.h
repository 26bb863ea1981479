// Allocation failures of the raster backend, turned into MemoryError with a message saying what could not
// be allocated (the Python entry point raises it as MemoryError).
#pragma once

#include <new>
#include <string>
#include <utility>

#include "common/errors.h"

namespace quenlark::raster {

// Runs `body`; when an allocation inside it fails, throws quenlark::MemoryError with the message
// `describe()` returns.
template <class Body, class Describe>
decltype(auto) or_memory_error(Body&& body, Describe&& describe) {
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        throw quenlark::MemoryError(std::forward<Describe>(describe)());
    }
}

}  // namespace quenlark::raster

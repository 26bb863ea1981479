// Errors raised by pure computation. The Python entry points turn each kind into its Python exception;
// nothing here knows about Python.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace quenlark {

// A failed internal check: reaches Python as the internal-error exception (derived from BaseException).
struct InternalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A rejected input or a failed export: reaches Python as ValueError.
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An output that may not be allocated (the large-output guard): reaches Python as MemoryError.
struct MemoryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "index out of bounds: the len is L but the index is I", as an InternalError.
[[noreturn]] void throw_index_out_of_bounds(std::size_t len, std::size_t index);

// Bounds-checked element access for buffers whose length comes from the caller.
template <class Container>
inline const auto& checked_at(const Container& c, std::size_t index) {
    if (index >= c.size()) throw_index_out_of_bounds(c.size(), index);
    return c[index];
}

}  // namespace quenlark

// The guard of the large numeric outputs (histograms, hexbin, filled-contour images): the shared
// allocation limit with the advice that fits them.
#pragma once

#include <new>
#include <string>
#include <string_view>

namespace quenlark::numerics {

// "<what> would allocate <detail> (<GB> GB, limit 4 GB); reduce the resolution or the bin count".
std::string alloc_refusal_message(std::string_view what, std::string_view detail, double bytes);

// Throws quenlark::MemoryError with that message when `bytes` exceeds 4e9 (exactly 4e9 passes).
void check_alloc(std::string_view what, std::string_view detail, double bytes);

// One large output: checked against the limit when made, and described when the host has no memory for it.
class GuardedOutput {
public:
    // Throws as check_alloc does.
    GuardedOutput(std::string_view what, std::string detail, double bytes);

    // Returns allocate(), which makes (part of) the output; a std::bad_alloc it throws becomes MemoryError
    // "<what> could not allocate <detail> (<GB> GB): out of memory".
    template <class Allocate>
    auto allocate(Allocate&& allocate) const {
        try {
            return allocate();
        } catch (const std::bad_alloc&) {
            throw_out_of_memory();
        }
    }

private:
    [[noreturn]] void throw_out_of_memory() const;

    std::string what_;
    std::string detail_;
    double bytes_;
};

}  // namespace quenlark::numerics

/*
 * Draws one random seed per process for the render cache's key hashes to mix in.
 */
#include "render_raster/render_cache.h"

namespace quenlark::raster {

std::size_t process_hash_seed() {
    static const std::size_t seed = [] {
        std::random_device rd;
        return (static_cast<std::size_t>(rd()) << 32) ^ rd();
    }();
    return seed;
}

}  // namespace quenlark::raster

// What every band of one banded render shares, built once before the bands are drawn: marker stamp tiles
// by markers node and images resampled to their target size. Keys are identities (addresses of nodes and
// of shared pixel buffers), sound because the scene is borrowed unchanged for the whole render.
#pragma once

#include <cstdint>
#include <random>
#include <unordered_map>

#include "core/scene.h"
#include "render_raster/raster_types.h"

namespace quenlark::raster {

// One marker rendered at its 64 sub-pixel phases (1/8 pixel apart): index phase_x + 8 * phase_y.
struct StampTiles {
    std::vector<Pixmap> fill;    // 64 tiles
    std::vector<Pixmap> stroke;  // 64 tiles when markers carry their own colours, else empty
    std::uint32_t width = 0;
    float origin_x = 0.0f;
    float origin_y = 0.0f;
};

struct ImageKey {
    const void* pixels;
    std::uint32_t width, height;
    bool operator==(const ImageKey&) const = default;
};

// Hashes seeded once per process, so that no iteration order can be relied on.
std::size_t process_hash_seed();

struct ImageKeyHash {
    std::size_t operator()(const ImageKey& k) const {
        std::size_t h = process_hash_seed() ^ std::hash<const void*>{}(k.pixels);
        h = h * 0x9E3779B97F4A7C15ull ^ k.width;
        h = h * 0x9E3779B97F4A7C15ull ^ k.height;
        return h;
    }
};

struct NodeKeyHash {
    std::size_t operator()(const void* p) const { return process_hash_seed() ^ std::hash<const void*>{}(p); }
};

struct RenderCache {
    std::unordered_map<const void*, StampTiles, NodeKeyHash> stamps;
    std::unordered_map<ImageKey, Pixmap, ImageKeyHash> images;
};

}  // namespace quenlark::raster

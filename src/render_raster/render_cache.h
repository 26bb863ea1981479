// What every band of one banded render shares, built once before the bands are drawn: marker stamp tiles
// by markers node, images resampled to their target size, the device outlines of paths and clips, and the
// glyphs of each text node that reach the raster, so that a band draws only what reaches its rows instead of
// making every node's geometry again. Keys are identities (addresses of nodes and of shared pixel buffers),
// sound because the scene is borrowed unchanged for the whole render.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/scene.h"
#include "render_raster/canvas.h"
#include "render_raster/raster_types.h"
#include "render_raster/visible_glyphs.h"

namespace quenlark::raster {

// Where one stamp lands: the whole-raster pixel of its tile's top-left corner and the tile (sub-pixel phase).
struct StampPlace {
    std::int32_t x = 0, y = 0;
    std::uint32_t position = 0;  // index of the marker
    std::uint8_t tile = 0;
};

// One marker rendered at its 64 sub-pixel phases (1/8 pixel apart): index phase_x + 8 * phase_y.
struct StampTiles {
    std::vector<Pixmap> fill;    // 64 tiles
    std::vector<Pixmap> stroke;  // 64 tiles when markers carry their own colours, else empty
    std::uint32_t width = 0;
    float origin_x = 0.0f;
    float origin_y = 0.0f;
    // With a cache: the place of every stamp that reaches the raster, ordered by the row it starts on (then
    // by marker), so that a band finds the stamps that reach it without visiting the others.
    bool ordered = false;
    std::vector<StampPlace> by_row;
};

// The outlines of a path node under the render's transform, made for the whole raster.
struct PathShapes {
    std::optional<Shape> fill;
    std::optional<Shape> stroke;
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
    std::unordered_map<const void*, PathShapes, NodeKeyHash> paths;  // by PathNode
    std::unordered_map<const void*, Shape, NodeKeyHash> clips;       // by Group with a clip
    // By TextNode: its glyphs that can reach the raster, with the rows each reaches.
    std::unordered_map<const void*, std::vector<VisibleGlyph>, NodeKeyHash> text_glyphs;
};

}  // namespace quenlark::raster

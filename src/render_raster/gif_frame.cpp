/*
 * Turns an RGBA8 raster into a GIF frame of palette indices. A first pass packs each pixel into a
 * 32-bit key and collects the distinct colours into a fixed-size table. When at most 256 turn up,
 * the palette is those colours sorted by key and every pixel maps exactly. Otherwise NeuQuant
 * builds the palette, and a direct-mapped cache spares most of its searches. The palette keeps
 * red, green and blue only; alpha just tells keys apart.
 */
#include "render_raster/gif_frame.h"

#include <algorithm>

#include "render_raster/neuquant.h"

namespace quenlark::raster {
namespace {

// Red lands in the top byte, so sorting keys orders colours by red, then green, blue and alpha.
std::uint32_t pack(const std::uint8_t* px) {
    return (std::uint32_t{px[0]} << 24) | (std::uint32_t{px[1]} << 16) | (std::uint32_t{px[2]} << 8) | px[3];
}

// Open-addressing set of at most 256 colours, each with a palette index once sorted; four times as many
// slots as colours keeps the probes short.
class ColourTable {
public:
    static constexpr std::size_t kLimit = 256;

    // False once a colour past the limit is seen.
    bool insert(std::uint32_t key) {
        // The slot holds the key or is the first empty one on its probe chain; with 1024 slots and
        // at most 256 keys an empty slot always exists, so probing ends.
        std::size_t s = slot_of(key);
        if (used_[s]) return true;
        // Only a new colour is refused once 256 are held; repeats still succeed.
        if (count_ == kLimit) return false;
        used_[s] = true;
        keys_[s] = key;
        ++count_;
        return true;
    }

    std::vector<std::uint32_t> sorted() const {
        std::vector<std::uint32_t> out;
        out.reserve(count_);
        for (std::size_t s = 0; s < kSlots; ++s)
            if (used_[s]) out.push_back(keys_[s]);
        std::sort(out.begin(), out.end());
        return out;
    }

    void set_index(std::uint32_t key, std::uint8_t index) { index_[slot_of(key)] = index; }
    std::uint8_t index(std::uint32_t key) const { return index_[slot_of(key)]; }

private:
    static constexpr std::size_t kSlots = 1024;

    std::size_t slot_of(std::uint32_t key) const {
        // The multiply wraps modulo 2^32 and the top 10 bits pick one of the 1024 slots.
        std::size_t s = (key * 2654435761u) >> 22;
        while (used_[s] && keys_[s] != key) s = (s + 1) % kSlots;
        return s;
    }

    std::array<std::uint32_t, kSlots> keys_{};
    std::array<bool, kSlots> used_{};
    std::array<std::uint8_t, kSlots> index_{};
    std::size_t count_ = 0;
};

bool collect(std::span<const std::uint8_t> rgba, ColourTable& table) {
    std::uint32_t last = 0;
    bool have_last = false;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const std::uint32_t key = pack(rgba.data() + i);
        // A run of equal pixels is hashed once; a colour recurring after a different one is looked
        // up again and found present.
        if (have_last && key == last) continue;
        if (!table.insert(key)) return false;
        last = key;
        have_last = true;
    }
    return true;
}

IndexedFrame exact_frame(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgba,
                         ColourTable& table) {
    IndexedFrame f{width, height, {}, {}};
    const std::vector<std::uint32_t> colours = table.sorted();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::uint32_t c = colours[i];
        // Indices follow sorted order, so 256 colours fill exactly 0..255; each pixel then finds
        // its key's slot again to read the index.
        table.set_index(c, static_cast<std::uint8_t>(i));
        f.palette.push_back({static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
                             static_cast<std::uint8_t>(c >> 8)});
    }
    f.indices.resize(rgba.size() / 4);
    for (std::size_t p = 0; p < f.indices.size(); ++p) f.indices[p] = table.index(pack(rgba.data() + p * 4));
    return f;
}

// Remembers the search's answer for recently seen colours: a figure repeats a few thousand colours over
// its whole raster, and the search costs far more than a lookup.
class SearchCache {
public:
    explicit SearchCache(const NeuQuant& nq) : nq_(nq), entries_(kSize, 0) {}

    std::uint8_t index_of(const std::uint8_t* px) {
        const std::uint32_t key = pack(px);
        std::uint64_t& e = entries_[(key * 2654435761u) >> (32 - kBits)];
        // The valid bit sits above the 32 key bits, so an empty entry (0) never matches, not even
        // key 0. A clash in the 14-bit hash overwrites the older colour.
        if ((e >> 8) == (kValid | key)) return static_cast<std::uint8_t>(e);
        const std::uint8_t index = nq_.index_of({px[0], px[1], px[2], px[3]});
        e = ((kValid | key) << 8) | index;
        return index;
    }

private:
    static constexpr int kBits = 14;
    static constexpr std::size_t kSize = std::size_t{1} << kBits;
    static constexpr std::uint64_t kValid = std::uint64_t{1} << 32;
    const NeuQuant& nq_;
    std::vector<std::uint64_t> entries_;  // (valid bit | colour) << 8 | index; 0 = empty
};

IndexedFrame quantised_frame(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgba,
                             int sample_factor) {
    const NeuQuant nq(rgba, sample_factor);
    IndexedFrame f{width, height, {}, {}};
    for (const auto& c : nq.palette()) f.palette.push_back({c[0], c[1], c[2]});
    f.indices.resize(rgba.size() / 4);
    SearchCache cache(nq);
    for (std::size_t p = 0; p < f.indices.size(); ++p) f.indices[p] = cache.index_of(rgba.data() + p * 4);
    return f;
}

}  // namespace

IndexedFrame index_frame(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> rgba,
                         int sample_factor) {
    ColourTable table;
    // A flat chart of 40 colours keeps them exactly; a gradient of 300 shades stops collect at the
    // 257th and is quantised instead.
    if (collect(rgba, table)) return exact_frame(width, height, rgba, table);
    return quantised_frame(width, height, rgba, sample_factor);
}

}  // namespace quenlark::raster

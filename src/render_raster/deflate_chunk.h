// One piece of a DEFLATE stream compressed on its own: the PNG writer cuts the filtered image into pieces,
// compresses them in parallel with libdeflate (level 6) and joins the raw outputs into one stream. libdeflate
// has no sync flush, so a piece that is not the last is ended as a sync flush ends one: the final-block bit
// of its last block cleared and an empty stored block appended, which ends it on a byte boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quenlark::raster {

struct DeflatedChunk {
    std::vector<std::uint8_t> bytes;  // raw DEFLATE
    std::uint32_t adler = 1;          // Adler-32 of the input
    std::size_t length = 0;           // input bytes
};

// `in` compressed with an empty history at level 6: the stream's end when `last`, else a piece that ends
// with a sync flush (its last four bytes 00 00 FF FF) and inflates to exactly `in`, after which the next
// piece's blocks follow. Throws MemoryError when the compressor cannot be made.
DeflatedChunk deflate_chunk(std::span<const std::uint8_t> in, bool last);

}  // namespace quenlark::raster

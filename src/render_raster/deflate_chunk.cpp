#include "render_raster/deflate_chunk.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "common/errors.h"
#include "render_raster/png_encode.h"

namespace quenlark::raster {
namespace {

[[noreturn]] void deflate_failed() { throw InternalError("deflate of an in-memory buffer cannot fail"); }

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// The bit at which the last block of a raw DEFLATE stream starts, and how many bits of padding follow its
// end in the stream's last byte (found by inflating it block by block).
std::pair<std::size_t, int> last_block(std::span<const std::uint8_t> stream, std::size_t inflated) {
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) throw MemoryError("cannot allocate an inflater");
    struct End {
        z_stream* z;
        ~End() { inflateEnd(z); }
    } end{&zs};
    std::vector<std::uint8_t> sink(std::max<std::size_t>(inflated, 1));
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = static_cast<uInt>(stream.size());
    std::size_t start = 0;
    while (true) {
        zs.next_out = sink.data();
        zs.avail_out = static_cast<uInt>(sink.size());
        const int rc = inflate(&zs, Z_BLOCK);
        if (rc == Z_MEM_ERROR) throw MemoryError("cannot allocate an inflater");  // its window, made on first use
        if (rc != Z_OK) deflate_failed();
        // Stopped after a block's end (bit 128): the next block starts here, unless that block was the last
        // (bit 64), whose end leaves the padding of the stream's last byte.
        const std::size_t bits = (stream.size() - zs.avail_in) * 8 - static_cast<std::size_t>(zs.data_type & 7);
        if ((zs.data_type & 128) && (zs.data_type & 64)) return {start, static_cast<int>((8 - bits % 8) % 8)};
        if (zs.data_type & 128) start = bits;
    }
}

}  // namespace

DeflatedChunk deflate_chunk(std::span<const std::uint8_t> in, bool last) {
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(libdeflate_alloc_compressor(6));
    if (!compressor) throw MemoryError("cannot allocate a deflate compressor");
    DeflatedChunk out;
    out.length = in.size();
    out.adler = adler32_of(in);
    out.bytes.resize(libdeflate_deflate_compress_bound(compressor.get(), in.size()) + 5);
    const std::size_t size =
        libdeflate_deflate_compress(compressor.get(), in.data(), in.size(), out.bytes.data(), out.bytes.size());
    if (size == 0) deflate_failed();
    out.bytes.resize(size);
    if (!last) {
        // The empty stored block: three zero header bits (not final, stored) right after the last block's
        // end, zeros to the byte boundary, then LEN 0000 and NLEN FFFF. The header bits fit in the padding
        // of the last byte when it has three bits of it (libdeflate pads with zeros), else they take a byte
        // of their own.
        const auto [final_block, padding] = last_block(out.bytes, in.size());
        out.bytes[final_block / 8] &= static_cast<std::uint8_t>(~(1u << (final_block % 8)));
        if (padding < 3) out.bytes.push_back(0);
        out.bytes.insert(out.bytes.end(), {0x00, 0x00, 0xFF, 0xFF});
    }
    return out;
}

}  // namespace quenlark::raster

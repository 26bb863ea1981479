/*
 * Compresses a byte buffer into one zlib stream by calling deflate in a loop. Input is handed to
 * zlib in pieces, because its input count is a 32-bit field, and output is drained through a 64
 * KiB stack buffer into a growing string. The stream is ended on every exit, including when the
 * append throws.
 */
#include "render_pdf/flate.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "common/errors.h"

namespace quenlark::pdf {

namespace {

constexpr int kLevel = 3;
// 2^30 bytes fits zlib's unsigned int input count.
constexpr std::size_t kPiece = 1u << 30;
constexpr std::size_t kOutChunk = 1u << 16;

}  // namespace

std::string flate_compress(std::span<const std::uint8_t> data) {
    z_stream zs{};
    if (deflateInit(&zs, kLevel) != Z_OK) throw std::bad_alloc();
    std::string out;
    // About half the input plus header room, capped at 64 MiB so that huge inputs do not reserve
    // memory up front.
    out.reserve(std::min<std::size_t>(data.size() / 2 + 64, std::size_t{1} << 26));
    std::size_t fed = 0;
    char chunk[kOutChunk];
    int status = Z_OK;
    do {
        // A new piece is given only once zlib has taken all of the previous one.
        if (zs.avail_in == 0 && fed < data.size()) {
            const std::size_t n = std::min(kPiece, data.size() - fed);
            zs.next_in = const_cast<Bytef*>(data.data() + fed);
            zs.avail_in = static_cast<uInt>(n);
            fed += n;
        }
        // Z_FINISH starts once the last piece is handed over. After that, each call that fills the
        // chunk returns Z_OK, and the loop keeps draining with no new input until Z_STREAM_END.
        const int flush = fed == data.size() ? Z_FINISH : Z_NO_FLUSH;
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        status = deflate(&zs, flush);
        if (status == Z_STREAM_ERROR) {
            deflateEnd(&zs);
            throw quenlark::InternalError("deflate failed");
        }
        try {
            out.append(chunk, sizeof chunk - zs.avail_out);
        } catch (...) {
            deflateEnd(&zs);
            throw;
        }
    } while (status != Z_STREAM_END);
    deflateEnd(&zs);
    return out;
}

std::string flate_compress(std::string_view data) {
    return flate_compress(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace quenlark::pdf

/*
 * Builds the byte pieces of a PNG file: chunks framed by a big-endian length and a CRC-32, the
 * IHDR and pHYs headers, IDAT splitting, and the zlib stream of one RGBA image. frame_zlib drives
 * the image path. filter_scanlines picks and applies a filter for each row in parallel, reading
 * the unfiltered row above. The filtered buffer is then cut into kDeflateChunk pieces that are
 * deflated in parallel, and their Adler-32 values are combined in order. The writers append to
 * `out`, so chunks must be written in file order after png_signature.
 */
#include "render_raster/png_encode.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <string>

#include "common/errors.h"
#include "common/worker_pool.h"
#include "render_raster/deflate_chunk.h"
#include "render_raster/memory_error.h"

namespace quenlark::raster {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

namespace {

// Branch-free, so that the row loops below vectorise.
std::uint8_t paeth(int a, int b, int c) {
    // Ties go to a, then b, then c, as the PNG predictor requires: a=10, b=20, c=15 gives p=15,
    // pa=5, pb=5, pc=0, so c wins.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    const int bc = pb <= pc ? b : c;
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : bc);
}

std::uint64_t filter_score(std::span<const std::uint8_t> row) {
    std::uint64_t s = 0;
    // Each byte is read as signed, so a residual of 0xFF (-1) scores 1 rather than 255. The filter
    // whose output has the smallest sum is taken as the most compressible.
    for (std::uint8_t v : row) s += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(v))));
    return s;
}

std::uint8_t choose_filter(std::span<const std::uint8_t> cur, std::span<const std::uint8_t> prev,
                           std::span<std::uint8_t> scratch) {
    std::uint8_t best = 0;
    // Type 0 is scored on the row itself, and the strict < keeps the lower type on ties. `scratch`
    // must hold cur.size() bytes and is overwritten by each trial.
    std::uint64_t best_score = filter_score(cur);
    for (std::uint8_t type = 1; type <= 4; ++type) {
        apply_filter(type, cur, prev, scratch);
        const std::uint64_t s = filter_score(scratch);
        if (s < best_score) {
            best_score = s;
            best = type;
        }
    }
    return best;
}

}  // namespace

std::vector<std::uint8_t> png_signature(std::size_t capacity) {
    std::vector<std::uint8_t> out(kPngSignature.begin(), kPngSignature.end());
    out.reserve(capacity);
    return out;
}

void write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    write_chunk(out, type, {}, data);
}

void write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> head,
                 std::span<const std::uint8_t> data) {
    // The length counts head and data but not the type. The CRC starts at type_at, so it covers
    // type, head and data and leaves out the length field.
    put_u32(out, static_cast<std::uint32_t>(head.size() + data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), data.begin(), data.end());
    const auto crc = crc32_z(0L, out.data() + type_at, out.size() - type_at);
    put_u32(out, static_cast<std::uint32_t>(crc));
}

void write_ihdr(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> d;
    put_u32(d, width);
    put_u32(d, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace method 0.
    d.insert(d.end(), {8, 6, 0, 0, 0});
    write_chunk(out, "IHDR", d);
}

void write_phys(std::vector<std::uint8_t>& out, std::uint32_t ppm) {
    std::vector<std::uint8_t> d;
    put_u32(d, ppm);
    put_u32(d, ppm);
    // Unit 1 means metre; the same ppm is written for x and y.
    d.push_back(1);
    write_chunk(out, "pHYs", d);
}

void write_idat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> zlib_stream, std::size_t max_chunk) {
    // An empty stream still yields one zero-length IDAT.
    if (zlib_stream.size() <= max_chunk) {
        write_chunk(out, "IDAT", zlib_stream);
        return;
    }
    // For example, a 5-byte stream with max_chunk 2 gives IDATs of 2, 2 and 1 bytes.
    for (std::size_t at = 0; at < zlib_stream.size(); at += max_chunk)
        write_chunk(out, "IDAT", zlib_stream.subspan(at, std::min(max_chunk, zlib_stream.size() - at)));
}

std::optional<std::string> check_frame_len(std::uint64_t len, std::uint64_t stride, std::uint32_t width,
                                           std::uint32_t height, std::optional<std::size_t> frame) {
    // Computed in 64 bits so the product for a large frame does not wrap in 32.
    const std::uint64_t expected = stride * height;
    if (len == expected) return std::nullopt;
    const std::string label = frame ? "frame " + std::to_string(*frame) : std::string("pixel buffer");
    return label + " is " + std::to_string(len) + " bytes, expected " + std::to_string(expected) + " for " +
           std::to_string(width) + " x " + std::to_string(height);
}

void apply_filter(std::uint8_t type, std::span<const std::uint8_t> cur, std::span<const std::uint8_t> prev,
                  std::span<std::uint8_t> out) {
    // The first pixel has no left neighbour (a and c are 0); the loops after it have no such test and
    // vectorise.
    const std::size_t n = cur.size();
    // The loops from 4 assume 4-byte pixels and do not run when n < 4. For types 2 to 4, `prev`
    // must have at least n bytes.
    const std::size_t head = std::min<std::size_t>(n, 4);
    const std::uint8_t* c = cur.data();
    const std::uint8_t* u = prev.data();
    std::uint8_t* o = out.data();
    switch (type) {
        case 0:
            std::memcpy(o, c, n);
            break;
        case 1:
            for (std::size_t i = 0; i < head; ++i) o[i] = c[i];
            for (std::size_t i = 4; i < n; ++i) o[i] = static_cast<std::uint8_t>(c[i] - c[i - 4]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<std::uint8_t>(c[i] - u[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < head; ++i) o[i] = static_cast<std::uint8_t>(c[i] - u[i] / 2);
            for (std::size_t i = 4; i < n; ++i)
                o[i] = static_cast<std::uint8_t>(c[i] - (unsigned{c[i - 4]} + unsigned{u[i]}) / 2);
            break;
        default:
            // With no left or upper-left pixel, paeth(0, u, 0) returns u, so the first pixel is
            // filtered as Up.
            for (std::size_t i = 0; i < head; ++i) o[i] = static_cast<std::uint8_t>(c[i] - paeth(0, u[i], 0));
            for (std::size_t i = 4; i < n; ++i) o[i] = static_cast<std::uint8_t>(c[i] - paeth(c[i - 4], u[i], u[i - 4]));
            break;
    }
}

std::vector<std::uint8_t> filter_scanlines(std::span<const std::uint8_t> data, std::size_t stride,
                                           std::size_t height) {
    // Every filter reads only unfiltered input, so rows are independent and workers write disjoint
    // slices. The first row is filtered against an all-zero row above it.
    std::vector<std::uint8_t> filtered(height * (stride + 1));
    const std::vector<std::uint8_t> zero_row(stride);
    // Aims at about 64 KiB of output per task: a 4000-byte stride gives 65536 / 4001 = 16 rows.
    const std::size_t grain = std::max<std::size_t>(1, (std::size_t{1} << 16) / (stride + 1));
    parallel_for(height, grain, [&](std::size_t begin, std::size_t end) {
        // One scratch row per worker, so trial filters on different rows do not share a buffer.
        std::vector<std::uint8_t> scratch(stride);
        for (std::size_t r = begin; r < end; ++r) {
            const auto cur = data.subspan(r * stride, stride);
            const auto prev = r == 0 ? std::span<const std::uint8_t>(zero_row) : data.subspan((r - 1) * stride, stride);
            const std::uint8_t type = choose_filter(cur, prev, scratch);
            std::uint8_t* row = filtered.data() + r * (stride + 1);
            row[0] = type;
            apply_filter(type, cur, prev, std::span<std::uint8_t>(row + 1, stride));
        }
    });
    return filtered;
}

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes) {
    // 1 is the Adler-32 initial value.
    return static_cast<std::uint32_t>(adler32_z(1L, bytes.data(), bytes.size()));
}

std::vector<std::uint8_t> frame_zlib(std::span<const std::uint8_t> data, std::size_t stride, std::size_t height) {
    // Guards height * (stride + 1) against overflow before filter_scanlines allocates that many
    // bytes.
    if (stride > SIZE_MAX - 1 || height > SIZE_MAX / (stride + 1))
        throw InternalError("filtered image of " + std::to_string(height) + " rows cannot be addressed");
    const std::vector<std::uint8_t> filtered =
        or_memory_error([&] { return filter_scanlines(data, stride, height); },
                        [&] { return "cannot allocate the " + std::to_string(height * (stride + 1)) + "-byte filtered image"; });
    // Ceiling division: 600000 filtered bytes give chunks of 262144, 262144 and 75712. Only the
    // last chunk is passed true as its final flag.
    const std::size_t count = (filtered.size() + kDeflateChunk - 1) / kDeflateChunk;
    std::vector<DeflatedChunk> chunks(count);
    or_memory_error(
        [&] {
            parallel_for(count, 1, [&](std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    const std::size_t at = k * kDeflateChunk;
                    const std::size_t n = std::min(kDeflateChunk, filtered.size() - at);
                    chunks[k] = deflate_chunk(std::span<const std::uint8_t>(filtered).subspan(at, n), k + 1 == count);
                }
            });
        },
        [&] { return "cannot allocate the compressed image of " + std::to_string(filtered.size()) + " filtered bytes"; });
    std::uint32_t adler = 1;
    // 2 zlib header bytes plus the 4-byte Adler-32 trailer.
    std::size_t total = 6;
    for (const auto& c : chunks) {
        // adler32_combine64 joins each chunk's checksum in order, so the Adler-32 of the whole
        // filtered buffer needs no serial pass over it.
        adler = static_cast<std::uint32_t>(adler32_combine64(adler, c.adler, static_cast<z_off64_t>(c.length)));
        total += c.bytes.size();
    }
    std::vector<std::uint8_t> z;
    z.reserve(total);
    // zlib header for deflate with a 32 KiB window. The trailer written below is the big-endian
    // Adler-32 of the filtered bytes.
    z.push_back(0x78);
    z.push_back(0x9C);
    for (const auto& c : chunks) z.insert(z.end(), c.bytes.begin(), c.bytes.end());
    put_u32(z, adler);
    return z;
}

}  // namespace quenlark::raster

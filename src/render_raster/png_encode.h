// PNG byte format: signature, chunks with CRC-32, IHDR/pHYs, and the zlib stream of one image built from
// rows filtered in parallel and compressed in independent 256 KiB chunks joined by sync flushes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark::raster {

inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
inline constexpr std::size_t kDeflateChunk = 262144;
// Largest data length one PNG chunk may declare.
inline constexpr std::size_t kMaxChunkData = 0x7FFFFFFF;

// Big-endian u32, as every PNG integer is written.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v);

// The PNG signature, in a buffer with room for `capacity` bytes.
std::vector<std::uint8_t> png_signature(std::size_t capacity);

void write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);
// A chunk whose data is `head` followed by `data` (a sequence number before a frame's stream), without
// joining them first.
void write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> head,
                 std::span<const std::uint8_t> data);
void write_ihdr(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height);
void write_phys(std::vector<std::uint8_t>& out, std::uint32_t ppm);
// One IDAT chunk per `max_chunk` bytes of the stream: a single IDAT unless the stream cannot fit in one.
void write_idat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> zlib_stream,
                std::size_t max_chunk = kMaxChunkData);

// nullopt when len == stride * height, else "{label} is {len} bytes, expected {n} for {w} x {h}".
std::optional<std::string> check_frame_len(std::uint64_t len, std::uint64_t stride, std::uint32_t width,
                                           std::uint32_t height, std::optional<std::size_t> frame);

// Filter type 0..4 of one row from the unfiltered row above (`prev`); `out` has cur.size() bytes.
void apply_filter(std::uint8_t type, std::span<const std::uint8_t> cur, std::span<const std::uint8_t> prev,
                  std::span<std::uint8_t> out);
// Every row as its chosen filter byte followed by the filtered row: height * (stride + 1) bytes.
std::vector<std::uint8_t> filter_scanlines(std::span<const std::uint8_t> data, std::size_t stride,
                                           std::size_t height);

std::uint32_t adler32_of(std::span<const std::uint8_t> bytes);

// The zlib stream (78 9C, raw DEFLATE level 6 of the filtered rows, combined Adler-32).
// Requires data.size() == stride * height and height >= 1.
std::vector<std::uint8_t> frame_zlib(std::span<const std::uint8_t> data, std::size_t stride, std::size_t height);

}  // namespace quenlark::raster

/*
 * Tests the PNG writer's pieces: per-row filter choice, zlib framing of the filtered rows,
 * Adler-32 joining, chunk layout with CRCs, IDAT splitting, frame-length messages,
 * un-premultiplying alpha and the pHYs density. Results are checked against zlib's own inflate,
 * adler32 and crc32 where it can judge them.
 */
#include "render_raster/png_encode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "render_raster/png_export.h"

using namespace quenlark::raster;

namespace {

// Inflates a whole zlib stream, failing the test unless it ends exactly at the input's end. A
// window_bits of 15 expects the zlib header and trailer.
std::vector<std::uint8_t> inflate_all(std::span<const std::uint8_t> z, int window_bits = 15) {
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, window_bits), Z_OK);
    std::vector<std::uint8_t> out(1 << 16);
    zs.next_in = const_cast<Bytef*>(z.data());
    zs.avail_in = static_cast<uInt>(z.size());
    std::size_t used = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Doubles the buffer whenever less than 4096 bytes are free, so inflate always has room
        // and the loop ends only on stream end or an error.
        if (out.size() - used < 4096) out.resize(out.size() * 2);
        zs.next_out = out.data() + used;
        zs.avail_out = static_cast<uInt>(out.size() - used);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Counts bytes written so far from what inflate left unused in the whole buffer.
        used = out.size() - zs.avail_out;
    }
    EXPECT_EQ(rc, Z_STREAM_END);  // also verifies the Adler-32 trailer
    EXPECT_EQ(zs.avail_in, 0u);
    inflateEnd(&zs);
    out.resize(used);
    return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    // Masking to 0..63 keeps the bytes compressible while the seed still varies them.
    for (auto& b : v) b = static_cast<std::uint8_t>(rng() & 0x3F);  // compressible but varied
    return v;
}

// Reads a big-endian 32-bit value, the byte order of PNG lengths, fields and CRCs.
std::uint32_t be32(const std::uint8_t* p) { return (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

}  // namespace

TEST(PngFilter, OneWhitePixelIsUnfiltered) {
    const std::vector<std::uint8_t> px{255, 255, 255, 255};
    const auto f = filter_scanlines(px, 4, 1);
    // The leading 0 is the row's filter byte, None, before the four pixel bytes.
    EXPECT_EQ(f, (std::vector<std::uint8_t>{0, 255, 255, 255, 255}));
    const auto z = frame_zlib(px, 4, 1);
    ASSERT_GE(z.size(), 6u);
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x9C);
    EXPECT_EQ(std::vector<std::uint8_t>(z.end() - 4, z.end()), (std::vector<std::uint8_t>{0x09, 0xFB, 0x03, 0xFD}));
}

TEST(PngFilter, TiesKeepTheLowerType) {
    const std::vector<std::uint8_t> two_white(8, 255);
    EXPECT_EQ(filter_scanlines(two_white, 8, 1)[0], 1);  // Sub ties with Paeth at 4
    const std::vector<std::uint8_t> rows(16, 255);
    // Index 9 is the second row's filter byte: one filter byte plus 8 pixel bytes precede it. Up
    // is type 2 and Paeth type 4, so the tie keeps Up.
    EXPECT_EQ(filter_scanlines(rows, 8, 2)[9], 2);  // Up and Paeth score 0 on the repeated row
}

TEST(PngDeflate, ChunkedStreamInflatesToTheFilteredRows) {
    // Heights 255, 256 and 700 with 1024-byte rows give streams of several sizes; each height also
    // seeds its data.
    for (std::size_t height : {255u, 256u, 700u}) {
        const std::size_t stride = 256 * 4;
        const auto px = random_bytes(stride * height, static_cast<unsigned>(height));
        const auto z = frame_zlib(px, stride, height);
        const auto filtered = filter_scanlines(px, stride, height);
        EXPECT_EQ(inflate_all(z), filtered) << height;
        EXPECT_EQ(be32(z.data() + z.size() - 4), static_cast<std::uint32_t>(adler32(1, filtered.data(), filtered.size())));
    }
}

// frame_zlib joins the checksums of its chunks with zlib's adler32_combine64.
TEST(PngDeflate, AdlerCombinationMatchesOnePass) {
    const auto bytes = random_bytes(1'000'003, 7);
    const std::span<const std::uint8_t> all(bytes);
    std::mt19937_64 rng(11);
    // 5552 and 65521 are zlib's Adler-32 block length and modulus; cuts at 0 and the full size
    // give an empty part.
    std::vector<std::size_t> cuts{0u, 1u, 5552u, 65521u, 999'999u, all.size()};
    for (int i = 0; i < 50; ++i) cuts.push_back(rng() % (all.size() + 1));
    for (std::size_t cut : cuts) {
        const auto a = adler32_of(all.first(cut)), b = adler32_of(all.subspan(cut));
        const auto len2 = static_cast<z_off64_t>(all.size() - cut);
        EXPECT_EQ(static_cast<std::uint32_t>(adler32_combine64(a, b, len2)), adler32_of(all)) << cut;
    }
}

TEST(PngChunks, ChunkLayoutAndCrc) {
    std::vector<std::uint8_t> out;
    write_chunk(out, "IEND", {});
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0, 0, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));
    out.clear();
    write_phys(out, 7874);
    // 21 bytes are a 4-byte length, 4-byte type, 9 data bytes and a 4-byte CRC.
    ASSERT_EQ(out.size(), 21u);
    EXPECT_EQ(be32(out.data()), 9u);
    EXPECT_EQ(be32(out.data() + 8), 7874u);
    EXPECT_EQ(be32(out.data() + 12), 7874u);
    // The unit byte 1 marks the density as per metre.
    EXPECT_EQ(out[16], 1);
    // The CRC covers the type and data, 4 + 9 = 13 bytes.
    EXPECT_EQ(be32(out.data() + 17), static_cast<std::uint32_t>(crc32(0, out.data() + 4, 13)));
}

TEST(PngChunks, OversizedStreamIsSplitOverSeveralIdat) {
    const auto z = random_bytes(1000, 3);
    std::vector<std::uint8_t> out;
    write_idat(out, z, 300);
    std::vector<std::uint8_t> joined;
    std::size_t at = 0, count = 0;
    while (at < out.size()) {
        const std::uint32_t n = be32(out.data() + at);
        EXPECT_EQ(std::string(out.begin() + at + 4, out.begin() + at + 8), "IDAT");
        EXPECT_LE(n, 300u);
        EXPECT_EQ(be32(out.data() + at + 8 + n), static_cast<std::uint32_t>(crc32(0, out.data() + at + 4, n + 4)));
        joined.insert(joined.end(), out.begin() + at + 8, out.begin() + at + 8 + n);
        at += 12 + n;
        ++count;
    }
    // 1000 bytes at most 300 per chunk give 300, 300, 300 and 100.
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(joined, z);
    out.clear();
    write_idat(out, z, 1000);
    // A stream that fits takes one chunk: 1000 data bytes plus 12 bytes of framing.
    EXPECT_EQ(out.size(), 1012u);
}

TEST(PngChunks, FrameLengthMessages) {
    // 40 bytes per row times 30 rows is 1200, so nothing is reported.
    EXPECT_FALSE(check_frame_len(1200, 40, 10, 30, std::nullopt));
    EXPECT_EQ(*check_frame_len(1000, 40, 10, 30, 2), "frame 2 is 1000 bytes, expected 1200 for 10 x 30");
    EXPECT_EQ(check_frame_len(3, 4, 1, 1, std::nullopt)->rfind("pixel buffer is ", 0), 0u);
}

TEST(PngExport, StraightAlpha) {
    std::vector<std::uint8_t> px{64, 0, 0, 128, 33, 33, 33, 66, 0, 0, 0, 0, 10, 20, 30, 255};
    unpremultiply(px);
    // The fully transparent pixel stays zero and the opaque one is unchanged.
    EXPECT_EQ(px, (std::vector<std::uint8_t>{128, 0, 0, 128, 127, 127, 127, 66, 0, 0, 0, 0, 10, 20, 30, 255}));
}

TEST(PngExport, PixelsPerMetre) {
    // 200 dpi divided by 0.0254 metres per inch is 7874 per metre; 2835 is 72 dpi rounded the same
    // way, and the huge value saturates at the 32-bit maximum.
    EXPECT_EQ(pixels_per_metre(effective_dpi(200.0)), 7874u);
    EXPECT_EQ(pixels_per_metre(effective_dpi(0.0)), 2835u);
    EXPECT_EQ(pixels_per_metre(effective_dpi(1e12)), 4294967295u);
}

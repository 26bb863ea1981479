// Animated PNG writer: frames whose streams exceed one chunk are spread over several chunks, each fdAT with
// the next sequence number.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "render_raster/apng.h"

using namespace quenlark::raster;

namespace {

// One parsed PNG chunk: its four-letter type and its data, without the length field or the CRC.
struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Reads four bytes at p as a big-endian unsigned value, as PNG stores chunk lengths, CRCs and APNG
// sequence numbers; four bytes must be readable at p.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Skips the 8-byte PNG signature, then walks chunks laid out as length (4), type (4), data (n),
// CRC (4), so each step advances 12 + n bytes.
std::vector<Chunk> parse(const std::vector<std::uint8_t>& png) {
    std::vector<Chunk> out;
    std::size_t at = 8;
    while (at < png.size()) {
        const std::uint32_t n = be32(&png[at]);
        Chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
                std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + n)};
        // The PNG CRC covers the type and the data but not the length, so it starts at at + 4 and
        // spans 4 + n bytes.
        const auto crc = crc32_z(0L, &png[at + 4], 4 + n);  // type and data
        EXPECT_EQ(be32(&png[at + 8 + n]), crc) << c.type;
        out.push_back(std::move(c));
        at += 12 + n;
    }
    // The walk must land exactly on the end, so a truncated or overlong final chunk is caught
    // here.
    EXPECT_EQ(at, png.size());
    return out;
}

std::vector<std::uint8_t> inflate_stream(const std::vector<std::uint8_t>& z) {
    // Output is capped at 1 MiB; a stream inflating past that makes uncompress return an error
    // other than Z_OK. The streams here inflate to 2420 bytes.
    std::vector<std::uint8_t> out(1 << 20);
    uLongf len = out.size();
    EXPECT_EQ(uncompress(out.data(), &len, z.data(), z.size()), Z_OK);
    out.resize(len);
    return out;
}

// Random RGB with alpha fixed at 255 barely compresses, which keeps each frame's stream long
// enough to need several chunks.
RasterBuffer noise_frame(std::uint32_t w, std::uint32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    RasterBuffer r;
    r.width = w;
    r.height = h;
    r.data.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < r.data.size(); ++i) r.data[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(rng());
    return r;
}

}  // namespace

TEST(Apng, StreamsLongerThanOneChunkAreSplit) {
    const std::vector<RasterBuffer> frames{noise_frame(30, 20, 1), noise_frame(30, 20, 2), noise_frame(30, 20, 3)};
    // A 500-byte limit forces each stream of about 2.4 kB over at least five chunks.
    const std::size_t max_chunk = 500;  // each noise stream is about 2.4 kB
    const auto result = encode_apng(frames, 72.0, ApngTiming{1, 10, true}, max_chunk);
    const auto chunks = parse(std::get<std::vector<std::uint8_t>>(result));

    // fcTL and fdAT share one sequence counter that starts at 0 and rises by one across all
    // frames. Each fcTL opens the next frame, and fdAT data after its 4-byte sequence number
    // belongs to that frame. IDAT, which has no sequence number, may only carry frame 0.
    std::vector<std::vector<std::uint8_t>> streams(frames.size());
    std::uint32_t expected_sequence = 0;
    int frame = -1;
    for (const Chunk& c : chunks) {
        EXPECT_LE(c.data.size(), max_chunk);
        if (c.type == "fcTL") {
            EXPECT_EQ(be32(c.data.data()), expected_sequence++);
            ++frame;
        } else if (c.type == "fdAT") {
            EXPECT_EQ(be32(c.data.data()), expected_sequence++);
            streams[frame].insert(streams[frame].end(), c.data.begin() + 4, c.data.end());
        } else if (c.type == "IDAT") {
            EXPECT_EQ(frame, 0);
            streams[0].insert(streams[0].end(), c.data.begin(), c.data.end());
        }
    }
    EXPECT_EQ(frame, 2);
    // Each inflated row is one filter byte plus 30 px at 4 bytes, over 20 rows: 20 * 121 = 2420
    // bytes.
    for (const auto& z : streams) EXPECT_EQ(inflate_stream(z).size(), 20u * (30 * 4 + 1));
}

TEST(Apng, WriterGuardsItsInputs) {
    RasterBuffer short_frame = noise_frame(4, 3, 1);
    short_frame.data.resize(40);
    const std::vector<RasterBuffer> frames{noise_frame(4, 3, 0), short_frame};
    // A 4 x 3 frame needs 48 bytes; the second frame was cut to 40, and the message names it by
    // its index, 1.
    EXPECT_EQ(std::get<std::string>(encode_apng(frames, 72.0, {})), "frame 1 is 40 bytes, expected 48 for 4 x 3");
    EXPECT_EQ(std::get<std::string>(encode_apng({}, 72.0, {})), "animation needs at least one frame");
    RasterBuffer wide;
    // 2^30 px at four bytes each is 2^32 bytes, one past the largest 32-bit value. The expected
    // text names the row width, although the data is empty and the height is zero.
    wide.width = 1'073'741'824;
    EXPECT_EQ(std::get<std::string>(encode_apng(std::span(&wide, 1), 72.0, {})),
              "image row of 1073741824 px overflows");
}

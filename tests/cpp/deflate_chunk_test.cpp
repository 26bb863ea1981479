#include "render_raster/deflate_chunk.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "param_names.h"

using namespace quenlark::raster;

namespace {

// Input bytes of a kind: all zero (one long match), noise (stored blocks), text-like (Huffman blocks), or
// noise then zeros (a stored block, then a compressed one).
enum class Kind { Zeros, Noise, Text, NoiseThenZeros };

std::vector<std::uint8_t> input(std::size_t n, Kind kind, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(rng());
        switch (kind) {
            case Kind::Zeros: v[i] = 0; break;
            case Kind::Noise: v[i] = b; break;
            case Kind::Text: v[i] = static_cast<std::uint8_t>('a' + b % 12); break;
            case Kind::NoiseThenZeros: v[i] = i < n / 2 ? b : 0; break;
        }
    }
    return v;
}

struct Inflated {
    int rc;
    std::vector<std::uint8_t> bytes;
    std::size_t unread;
};

// Inflates a raw DEFLATE stream with zlib, with `flush` (Z_FINISH for a whole stream, Z_SYNC_FLUSH for a
// piece that does not end it).
Inflated inflate_raw(std::span<const std::uint8_t> z, std::size_t expected, int flush) {
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    std::vector<std::uint8_t> out(expected + 64);
    zs.next_in = const_cast<Bytef*>(z.data());
    zs.avail_in = static_cast<uInt>(z.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, flush);
    out.resize(zs.total_out);
    const std::size_t unread = zs.avail_in;
    inflateEnd(&zs);
    return {rc, out, unread};
}

std::vector<std::uint8_t> joined(std::initializer_list<const std::vector<std::uint8_t>*> parts) {
    std::vector<std::uint8_t> all;
    for (const auto* p : parts) all.insert(all.end(), p->begin(), p->end());
    return all;
}

struct Case {
    std::size_t size;
    Kind kind;
};

std::string case_name(const testing::TestParamInfo<Case>& info) {
    static const char* kinds[] = {"zeros", "noise", "text", "noise_then_zeros"};
    return quenlark_test::name_from_words(std::to_string(info.param.size) + " bytes of " +
                                          kinds[static_cast<int>(info.param.kind)]);
}

class DeflateChunk : public testing::TestWithParam<Case> {};

}  // namespace

// A piece that does not end the stream inflates alone to its input, ends on the empty stored block of a sync
// flush, and is followed seamlessly by the next piece: the pieces joined are one stream whatever block type
// ends each piece and wherever in its last byte that block ends.
TEST_P(DeflateChunk, PiecesJoinIntoOneStream) {
    const Case c = GetParam();
    const auto first = input(c.size, c.kind, 1);
    const DeflatedChunk piece = deflate_chunk(first, false);
    EXPECT_EQ(piece.length, first.size());
    EXPECT_EQ(piece.adler, static_cast<std::uint32_t>(adler32_z(1, first.data(), first.size())));
    ASSERT_GE(piece.bytes.size(), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(piece.bytes.end() - 4, piece.bytes.end()),
              (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    const Inflated alone = inflate_raw(piece.bytes, first.size(), Z_SYNC_FLUSH);
    EXPECT_EQ(alone.rc, Z_OK);  // not the end of the stream
    EXPECT_EQ(alone.bytes, first);
    EXPECT_EQ(alone.unread, 0u);

    // The same piece between two others of other kinds, the last one ending the stream.
    const auto middle = input(c.size / 3 + 1, c.kind == Kind::Noise ? Kind::Text : Kind::Noise, 2);
    const auto last = input(c.size % 7 + 1, Kind::Text, 3);
    const DeflatedChunk b = deflate_chunk(middle, false), e = deflate_chunk(last, true);
    const Inflated whole = inflate_raw(joined({&piece.bytes, &b.bytes, &e.bytes}), first.size() + middle.size() + last.size(),
                                       Z_FINISH);
    EXPECT_EQ(whole.rc, Z_STREAM_END);
    EXPECT_EQ(whole.bytes, joined({&first, &middle, &last}));
    EXPECT_EQ(whole.unread, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndKinds, DeflateChunk,
    testing::ValuesIn([] {
        std::vector<Case> cases;
        for (std::size_t size : {0u, 1u, 2u, 3u, 100u, 65535u, 65536u, 100'003u, 262'144u})
            for (Kind kind : {Kind::Zeros, Kind::Noise, Kind::Text, Kind::NoiseThenZeros}) cases.push_back({size, kind});
        return cases;
    }()),
    case_name);

// Over hundreds of sizes and kinds the last block of a piece ends at every bit position of its last byte, and
// at byte boundaries after stored blocks; each piece, followed by one that ends the stream, inflates to its
// input.
TEST(DeflateChunkSweep, EveryEndOfTheLastBlockJoins) {
    std::mt19937 rng(9);
    const std::vector<std::uint8_t> tail{42};
    const DeflatedChunk end = deflate_chunk(tail, true);
    for (int round = 0; round < 400; ++round) {
        const std::size_t n = rng() % 5000;
        const auto in = input(n, static_cast<Kind>(round % 4), static_cast<unsigned>(round));
        const DeflatedChunk piece = deflate_chunk(in, false);
        const Inflated whole = inflate_raw(joined({&piece.bytes, &end.bytes}), n + 1, Z_FINISH);
        ASSERT_EQ(whole.rc, Z_STREAM_END) << n;
        ASSERT_EQ(whole.bytes, joined({&in, &tail})) << n;
        ASSERT_EQ(whole.unread, 0u) << n;
    }
}

// The last piece alone is a whole stream: it ends with the final block, nothing appended.
TEST(DeflateChunkSweep, TheLastPieceEndsTheStream) {
    for (std::size_t n : {0u, 1u, 262'144u}) {
        const auto in = input(n, Kind::Noise, 4);
        const DeflatedChunk piece = deflate_chunk(in, true);
        const Inflated whole = inflate_raw(piece.bytes, n, Z_FINISH);
        EXPECT_EQ(whole.rc, Z_STREAM_END) << n;
        EXPECT_EQ(whole.bytes, in) << n;
        EXPECT_EQ(whole.unread, 0u) << n;
    }
}

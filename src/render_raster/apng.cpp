/*
 * Encodes equal-size opaque frames as an animated PNG. Frames are checked first, then each frame's
 * rows are compressed into its own zlib stream in parallel, then the file is written as signature,
 * IHDR, pHYs, acTL, frame 0 as fcTL plus IDAT, and each later frame as fcTL plus fdAT chunks. fcTL
 * and fdAT chunks share one running sequence number starting at 0, in write order.
 */
#include "render_raster/apng.h"

#include <algorithm>
#include <optional>

#include "common/worker_pool.h"
#include "render_raster/png_export.h"

namespace quenlark::raster {
namespace {

// Big-endian, high byte first, as PNG stores its fields.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The first message of a frame list the writer cannot take, or nullopt.
std::optional<std::string> check_frames(std::span<const RasterBuffer> frames) {
    if (frames.empty()) return "animation needs at least one frame";
    const RasterBuffer& first = frames.front();
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].width != first.width || frames[i].height != first.height)
            return frame_size_mismatch(first.width, first.height, frames[i]) + " at frame " + std::to_string(i);
    if (first.width > 1'073'741'823u) return "image row of " + std::to_string(first.width) + " px overflows";
    const std::uint64_t stride = std::uint64_t{first.width} * 4;
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (auto msg = check_frame_len(frames[i].data.size(), stride, first.width, first.height, i)) return msg;
    return std::nullopt;
}

std::vector<std::vector<std::uint8_t>> compress_frames(std::span<const RasterBuffer> frames) {
    std::vector<std::vector<std::uint8_t>> streams(frames.size());
    const std::size_t stride = std::size_t{frames.front().width} * 4;
    parallel_for(frames.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) streams[k] = frame_zlib(frames[k].data, stride, frames[k].height);
    });
    return streams;
}

void write_actl(std::vector<std::uint8_t>& out, std::uint32_t frames, std::uint32_t plays) {
    std::vector<std::uint8_t> d;
    put_u32(d, frames);
    put_u32(d, plays);
    write_chunk(out, "acTL", d);
}

// Stream bytes one fdAT chunk carries after its sequence number.
std::size_t fdat_piece(std::size_t max_chunk) { return max_chunk > 4 ? max_chunk - 4 : 1; }

// fdAT chunks of one stream; returns the next free sequence number.
std::uint32_t write_fdat(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::span<const std::uint8_t> z,
                         std::size_t max_chunk) {
    const std::size_t piece = fdat_piece(max_chunk);
    std::size_t at = 0;
    // An empty stream still gets one fdAT chunk, holding only its sequence number.
    do {
        const std::size_t n = std::min(piece, z.size() - at);
        std::vector<std::uint8_t> head;
        put_u32(head, sequence++);
        write_chunk(out, "fdAT", head, z.subspan(at, n));
        at += n;
    } while (at < z.size());
    return sequence;
}

}  // namespace

// Both offsets are zero since every frame covers the whole canvas; with no disposal and source
// blending, each frame replaces the canvas outright.
void write_fctl(std::vector<std::uint8_t>& out, std::uint32_t sequence, std::uint32_t width, std::uint32_t height,
                std::uint16_t delay_num, std::uint16_t delay_den) {
    std::vector<std::uint8_t> d;
    put_u32(d, sequence);
    put_u32(d, width);
    put_u32(d, height);
    put_u32(d, 0);
    put_u32(d, 0);
    put_u16(d, delay_num);
    put_u16(d, delay_den);
    d.push_back(0);  // dispose: none
    d.push_back(0);  // blend: source
    write_chunk(out, "fcTL", d);
}

FramesResult render_apng(std::span<const quenlark_core::Scene* const> scenes, double dpi) {
    // Scale is dpi over 72, so 144 dpi renders at scale 2.
    return render_frames(scenes, effective_dpi(dpi) / 72.0);
}

BytesResult encode_apng(std::span<const RasterBuffer> frames, double dpi, const ApngTiming& timing,
                        std::size_t max_chunk) {
    if (auto msg = check_frames(frames)) return *msg;
    const std::uint32_t w0 = frames.front().width, h0 = frames.front().height;
    const std::uint32_t ppm = pixels_per_metre(effective_dpi(dpi));
    const std::vector<std::vector<std::uint8_t>> streams = compress_frames(frames);

    // Reserve estimate: room for the fixed chunks, each frame's fcTL, and each stream with framing
    // for every chunk it is split into.
    std::size_t capacity = 64 * streams.size() + 128;
    for (const auto& z : streams) capacity += z.size() + 16 * (z.size() / fdat_piece(max_chunk));
    std::vector<std::uint8_t> out = png_signature(capacity);
    write_ihdr(out, w0, h0);
    write_phys(out, ppm);
    // A play count of 0 loops for ever.
    write_actl(out, static_cast<std::uint32_t>(frames.size()), timing.infinite ? 0 : 1);
    // Frame 0's fcTL takes sequence 0 and precedes IDAT, so the default image is also the first
    // animation frame; IDAT carries no sequence number.
    write_fctl(out, 0, w0, h0, timing.delay_num, timing.delay_den);
    write_idat(out, streams.front(), max_chunk);
    // Each later frame takes one number for its fcTL, then one per fdAT chunk: frame 1 split into
    // two fdAT chunks uses 1, 2 and 3, so frame 2's fcTL gets 4.
    std::uint32_t sequence = 1;
    for (std::size_t k = 1; k < streams.size(); ++k) {
        write_fctl(out, sequence++, w0, h0, timing.delay_num, timing.delay_den);
        sequence = write_fdat(out, sequence, streams[k], max_chunk);
    }
    write_chunk(out, "IEND", {});
    return out;
}

BytesResult scenes_to_apng(std::span<const quenlark_core::Scene* const> scenes, double dpi, const ApngTiming& timing) {
    FramesResult rendered = render_apng(scenes, dpi);
    // A render failure's message is passed on without encoding anything.
    if (auto* msg = std::get_if<std::string>(&rendered)) return std::move(*msg);
    return encode_apng(std::get<std::vector<RasterBuffer>>(rendered), dpi, timing);
}

}  // namespace quenlark::raster

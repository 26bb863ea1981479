#include "render_raster/gif.h"

#include <gif_lib.h>

#include <atomic>
#include <memory>
#include <new>
#include <optional>

#include "common/worker_pool.h"
#include "render_raster/animation_frames.h"

namespace quenlark::raster {
namespace {

using Result = std::variant<std::vector<std::uint8_t>, std::string>;

// giflib writes through a C callback: an allocation failure is recorded here and raised once giflib has
// returned, since no exception may unwind through its frames.
struct Sink {
    std::vector<std::uint8_t> bytes;
    bool out_of_memory = false;
};

int write_to_sink(GifFileType* gif, const GifByteType* data, int len) {
    auto* sink = static_cast<Sink*>(gif->UserData);
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + len);
        return len;
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
        return 0;
    }
}

class Encoder {
public:
    explicit Encoder(Sink& sink) {
        int error = 0;
        gif_ = EGifOpen(&sink, write_to_sink, &error);
        if (!gif_) throw std::bad_alloc();  // with a memory sink only allocation can fail
        EGifSetGifVersion(gif_, true);      // else giflib stamps GIF87a
    }
    ~Encoder() {
        if (gif_) {
            int error = 0;
            EGifCloseFile(gif_, &error);
        }
    }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    GifFileType* get() const { return gif_; }
    std::string error() const { return gif_error_text(gif_->Error); }

    // Writes the trailer and frees the encoder; false when the trailer could not be written.
    bool close(std::string& message) {
        int error = 0;
        GifFileType* gif = gif_;
        gif_ = nullptr;
        if (EGifCloseFile(gif, &error) == GIF_OK) return true;
        message = gif_error_text(error);
        return false;
    }

private:
    GifFileType* gif_ = nullptr;
};

struct FreeMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
// A giflib colour map with a single owner (a copied raw owner would free the map twice).
using MapObject = std::unique_ptr<ColorMapObject, FreeMap>;

// A colour table of 2^(s+1) entries for the palette, padded with black.
MapObject colour_map(std::span<const std::array<std::uint8_t, 3>> palette) {
    int size = 2;
    while (static_cast<std::size_t>(size) < palette.size()) size *= 2;
    MapObject m{GifMakeMapObject(size, nullptr)};
    if (!m) throw std::bad_alloc();
    for (int i = 0; i < size; ++i) {
        const bool used = static_cast<std::size_t>(i) < palette.size();
        m->Colors[i] = GifColorType{used ? palette[i][0] : GifByteType{0}, used ? palette[i][1] : GifByteType{0},
                                        used ? palette[i][2] : GifByteType{0}};
    }
    return m;
}

bool write_loop_extension(GifFileType* gif) {
    static const char kApp[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};  // sub-block 1: loop count 0 = for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, kApp) == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, kLoopForever) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// The graphic control block is written by hand: giflib's own builder writes transparent index FF even
// when no colour is transparent.
bool write_frame(GifFileType* gif, IndexedFrame& frame, std::uint16_t delay_cs) {
    const GifByteType control[4] = {0x04,  // disposal 1 (do not dispose), no user input, no transparency
                                    static_cast<GifByteType>(delay_cs & 0xFF),
                                    static_cast<GifByteType>(delay_cs >> 8), 0};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK) return false;
    const MapObject map = colour_map(frame.palette);
    if (EGifPutImageDesc(gif, 0, 0, frame.width, frame.height, false, map.get()) != GIF_OK) return false;
    for (std::size_t row = 0; row < frame.height; ++row)
        if (EGifPutLine(gif, frame.indices.data() + row * frame.width, frame.width) != GIF_OK) return false;
    return true;
}

std::variant<std::vector<IndexedFrame>, std::string> index_frames(std::vector<RasterBuffer>& rasters) {
    const std::uint32_t w0 = rasters.front().width, h0 = rasters.front().height;
    std::vector<IndexedFrame> frames(rasters.size());
    std::vector<std::optional<std::string>> refused(rasters.size());
    std::atomic<bool> failed{false};
    parallel_for(rasters.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (failed.load(std::memory_order_relaxed)) return;
            RasterBuffer raster = std::move(rasters[k]);  // freed as soon as the frame is indexed
            if (raster.width != w0 || raster.height != h0) {
                refused[k] = frame_size_mismatch(w0, h0, raster);
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            frames[k] = index_frame(static_cast<std::uint16_t>(w0), static_cast<std::uint16_t>(h0), raster.data);
        }
    });
    for (auto& msg : refused)
        if (msg) return std::move(*msg);
    return frames;
}

}  // namespace

std::string gif_error_text(int code) {
    // giflib has no text for codes it does not know (0 among them) and returns null for them.
    const char* text = GifErrorString(code);
    return text ? std::string(text) : "unknown GIF encoder error " + std::to_string(code);
}

Result encode_gif(std::span<IndexedFrame> frames, std::uint16_t width, std::uint16_t height, const GifTiming& timing) {
    Sink sink;
    std::string message;
    {
        Encoder encoder(sink);
        GifFileType* gif = encoder.get();
        // A two-entry black global table that no frame uses: every frame carries its own.
        const std::array<std::uint8_t, 3> black{0, 0, 0};
        const MapObject global = colour_map(std::span(&black, 1));
        if (EGifPutScreenDesc(gif, width, height, 1, 0, global.get()) != GIF_OK)
            message = "GIF header write failed: " + encoder.error();
        else if (timing.infinite && !write_loop_extension(gif))
            message = "GIF repeat write failed: " + encoder.error();
        for (std::size_t k = 0; message.empty() && k < frames.size(); ++k)
            if (!write_frame(gif, frames[k], timing.delay_cs)) message = "GIF frame write failed: " + encoder.error();
        if (message.empty() && !encoder.close(message)) message = "GIF trailer write failed: " + message;
    }
    if (sink.out_of_memory) throw std::bad_alloc();
    if (!message.empty()) return message;
    return std::move(sink.bytes);
}

Result render_gif(std::span<const quenlark_core::Scene* const> scenes, double scale, const GifTiming& timing) {
    FramesResult rendered = render_frames(scenes, scale);
    if (auto* msg = std::get_if<std::string>(&rendered)) return std::move(*msg);
    auto& rasters = std::get<std::vector<RasterBuffer>>(rendered);
    if (rasters.empty()) return "animation needs at least one frame";
    const std::uint32_t w0 = rasters.front().width, h0 = rasters.front().height;
    if (w0 > kGifMaxSide || h0 > kGifMaxSide)
        return "a GIF frame can be at most " + std::to_string(kGifMaxSide) + " x " + std::to_string(kGifMaxSide) +
               " px; this animation is " + std::to_string(w0) + " x " + std::to_string(h0) +
               ". Reduce the figure size or the dpi, or save an APNG (`.png`), which has no such limit.";
    auto indexed = index_frames(rasters);
    if (auto* msg = std::get_if<std::string>(&indexed)) return std::move(*msg);
    return encode_gif(std::get<std::vector<IndexedFrame>>(indexed), static_cast<std::uint16_t>(w0),
                      static_cast<std::uint16_t>(h0), timing);
}

}  // namespace quenlark::raster

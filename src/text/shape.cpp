#include "text/shape.h"

#include <hb.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

#include "common/errors.h"
#include "text/cmap.h"
#include "text/itemize.h"
#include "text/ot_face.h"
#include "text/utf8.h"

namespace quenlark_text {

namespace {

struct HbFontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct HbBufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

// Which characters one face maps; the face is opened once and an unusable face covers nothing.
class FaceCoverage {
public:
    explicit FaceCoverage(const FontData& font) : FaceCoverage(font.data ? std::span<const std::uint8_t>(*font.data)
                                                                         : std::span<const std::uint8_t>{},
                                                               font.index) {}
    FaceCoverage(std::span<const std::uint8_t> bytes, std::uint32_t index) : face_(OtFace::open(bytes, index)) {
        if (face_) cmap_ = std::make_unique<CmapLookup>(*face_);
    }
    // White space and controls are not asked about: callers skip them.
    bool covers(char32_t c) const { return cmap_ && cmap_->covers(c); }

private:
    std::optional<OtFace> face_;
    std::unique_ptr<CmapLookup> cmap_;
};

// A face ready for shaping. HarfBuzz builds its shaping plans and table accelerators per face on first
// use, which costs far more than shaping a label; keeping the face per font buffer makes later calls cheap.
class ShapingFont {
public:
    explicit ShapingFont(const FontData& font)
        : bytes_(font.data), face_(open_or_throw(font)), font_(hb_font_create(face_.hb())) {
        hb_font_make_immutable(font_.get());  // shared by threads that shape concurrently
    }
    hb_font_t* hb() const { return font_.get(); }
    std::uint16_t units_per_em() const { return face_.units_per_em(); }

private:
    quenlark_core::SharedBytes bytes_;  // the face reads these bytes in place
    OtFace face_;
    std::unique_ptr<hb_font_t, HbFontDeleter> font_;
};

// Bounded like the metrics cache: a new font arriving while the cache is full empties it first.
constexpr std::size_t kShapingFontCacheLimit = 32;

std::shared_ptr<const ShapingFont> shaping_font(const FontData& font) {
    static std::mutex mutex;
    static std::map<std::pair<const quenlark_core::Bytes*, std::uint32_t>, std::shared_ptr<const ShapingFont>> cache;
    const auto key = std::make_pair(font.data.get(), font.index);
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto made = std::make_shared<const ShapingFont>(font);
    if (cache.size() >= kShapingFontCacheLimit) cache.clear();
    cache.emplace(key, made);
    return made;
}

std::vector<char32_t> missing_in(const FaceCoverage& coverage, std::string_view text) {
    std::vector<char32_t> missing;
    std::unordered_set<char32_t> seen;
    for_each_char(text, [&](const Utf8Char& ch) {
        if (is_space_or_control(ch.c) || coverage.covers(ch.c)) return;
        if (seen.insert(ch.c).second) missing.push_back(ch.c);
    });
    return missing;
}

// Script and direction as HarfBuzz guesses them, but no language: the guess would take the process locale's,
// and shaping must not depend on where it runs.
void set_segment_properties(hb_buffer_t* buf) {
    hb_buffer_guess_segment_properties(buf);
    hb_buffer_set_language(buf, HB_LANGUAGE_INVALID);
}

using BufferPtr = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// A buffer holding the text, each character's cluster its byte offset, in the given direction and script;
// those left invalid are guessed from the text.
BufferPtr segment_buffer(std::string_view text, hb_direction_t direction, hb_script_t script) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw quenlark::InternalError("text too long to shape");
    BufferPtr buf(hb_buffer_create());
    const int len = static_cast<int>(text.size());
    hb_buffer_add_utf8(buf.get(), text.data(), len, 0, len);
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();
    hb_buffer_set_direction(buf.get(), direction);
    hb_buffer_set_script(buf.get(), script);
    set_segment_properties(buf.get());
    // Joiners, variation selectors and bidi controls still steer shaping but leave no glyph behind.
    hb_buffer_set_flags(buf.get(), HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    return buf;
}

GlyphRun shape_segment(const FontData& font, std::string_view text, float size, hb_direction_t direction,
                       hb_script_t script) {
    const auto shaper = shaping_font(font);
    const auto buf = segment_buffer(text, direction, script);
    hb_shape(shaper->hb(), buf.get(), nullptr, 0);
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();

    unsigned int n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);

    GlyphRun run;
    run.text = std::string(text);
    run.font = font;
    run.size = size;
    run.right_to_left = hb_buffer_get_direction(buf.get()) == HB_DIRECTION_RTL;
    run.glyphs.reserve(n);
    const float scale = size / static_cast<float>(shaper->units_per_em());
    float pen_x = 0.0f, pen_y = 0.0f;
    for (unsigned int i = 0; i < n; ++i) {
        quenlark_core::PositionedGlyph g;
        g.glyph_id = static_cast<std::uint16_t>(info[i].codepoint);
        g.cluster = info[i].cluster;
        const float advance = static_cast<float>(pos[i].x_advance) * scale;
        g.advance = advance;
        g.x = pen_x + static_cast<float>(pos[i].x_offset) * scale;
        g.y = -(pen_y + static_cast<float>(pos[i].y_offset) * scale);
        pen_x += advance;
        pen_y += static_cast<float>(pos[i].y_advance) * scale;
        run.glyphs.push_back(g);
    }
    return run;
}

// The primary face and the fallbacks, asked which one draws a character. Fallback faces are opened only
// when a character first needs them.
class FaceChain {
public:
    FaceChain(const FontData& primary, std::span<const FontData> fallbacks)
        : primary_(primary), fallbacks_(fallbacks), primary_coverage_(primary), fallback_coverage_(fallbacks.size()) {}

    bool primary_covers(std::string_view text) const { return missing_in(primary_coverage_, text).empty(); }

    // 0 for the primary face, i + 1 for the i-th fallback: the first that covers c, else the primary.
    std::size_t face_for(char32_t c) {
        if (primary_coverage_.covers(c)) return 0;
        for (std::size_t i = 0; i < fallbacks_.size(); ++i) {
            if (!fallback_coverage_[i]) fallback_coverage_[i] = std::make_unique<FaceCoverage>(fallbacks_[i]);
            if (fallback_coverage_[i]->covers(c)) return i + 1;
        }
        return 0;
    }

    const FontData& face(std::size_t face_no) const { return face_no == 0 ? primary_ : fallbacks_[face_no - 1]; }

private:
    const FontData& primary_;
    std::span<const FontData> fallbacks_;
    FaceCoverage primary_coverage_;
    std::vector<std::unique_ptr<FaceCoverage>> fallback_coverage_;
};

// A run of a line and where its text starts in the line's text.
struct LineRun {
    GlyphRun run;
    std::size_t start = 0;
};

// One piece of the line in its own direction and script, split into runs by the face that draws each
// character; each run is shaped with its pen at 0. The runs are in visual order, left to right.
std::vector<LineRun> shape_piece(FaceChain& faces, float size, std::string_view line, const TextPiece& piece) {
    const hb_direction_t direction = piece.right_to_left() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    const std::string_view text = line.substr(piece.start, piece.end - piece.start);
    std::vector<LineRun> runs;
    const auto flush = [&](std::size_t start, std::size_t end, std::size_t face_no) {
        if (end <= start) return;
        runs.push_back({shape_segment(faces.face(face_no), text.substr(start, end - start), size, direction,
                                      piece.script),
                        piece.start + start});
    };
    if (faces.primary_covers(text)) {
        flush(0, text.size(), 0);
        return runs;
    }
    std::size_t run_start = 0;
    std::size_t current = 0;
    for_each_char(text, [&](const Utf8Char& ch) {
        // White space and controls stay with the run they fall in.
        const std::size_t face_no = is_space_or_control(ch.c) ? current : faces.face_for(ch.c);
        if (face_no != current) {
            flush(run_start, ch.offset, current);
            run_start = ch.offset;
            current = face_no;
        }
    });
    flush(run_start, text.size(), current);
    if (piece.right_to_left()) std::reverse(runs.begin(), runs.end());
    return runs;
}

// Whether `right`, drawn just right of `left`, continues it: one face, one size, one direction, and texts
// that follow each other in reading order. Such runs come from pieces cut for their script alone.
bool continues(const LineRun& left, const LineRun& right) {
    const GlyphRun& a = left.run;
    const GlyphRun& b = right.run;
    if (!a.font.same_font(b.font) || a.size != b.size || a.right_to_left != b.right_to_left) return false;
    return a.right_to_left ? right.start + b.text.size() == left.start : left.start + a.text.size() == right.start;
}

// `right` joined onto `left` as one run: the glyphs stay in visual order, the text is in reading order and
// the clusters count from its start.
void join(LineRun& left, LineRun&& right) {
    GlyphRun& a = left.run;
    GlyphRun& b = right.run;
    GlyphRun& later = a.right_to_left ? a : b;
    const auto shift = static_cast<std::uint32_t>((a.right_to_left ? b : a).text.size());
    for (auto& g : later.glyphs) g.cluster += shift;
    if (a.right_to_left) {
        a.text.insert(0, b.text);
        left.start = right.start;
    } else {
        a.text += b.text;
    }
    a.glyphs.insert(a.glyphs.end(), b.glyphs.begin(), b.glyphs.end());
}

}  // namespace

GlyphRun shape_text(const FontData& font, std::string_view text, float size) {
    return shape_segment(font, text, size, HB_DIRECTION_INVALID, HB_SCRIPT_INVALID);
}

std::vector<GlyphRun> shape_with_fallback(const FontData& primary, std::span<const FontData> fallbacks, float size,
                                          std::string_view text) {
    if (text.empty()) return {shape_text(primary, text, size)};
    FaceChain faces(primary, fallbacks);
    const std::vector<TextPiece> pieces = itemize(text);
    std::vector<LineRun> line;
    for (const std::size_t k : visual_order(pieces)) {
        for (auto& run : shape_piece(faces, size, text, pieces[k])) line.push_back(std::move(run));
    }
    // One pen for the whole line, left to right.
    float pen = 0.0f;
    for (auto& [run, start] : line) {
        float advance_sum = -0.0f;
        for (auto& g : run.glyphs) {
            g.x += pen;
            advance_sum += g.advance;
        }
        pen += advance_sum;
    }
    // Runs cut apart for their script alone are one run again.
    std::vector<LineRun> joined;
    for (auto& run : line) {
        if (!joined.empty() && continues(joined.back(), run)) {
            join(joined.back(), std::move(run));
        } else {
            joined.push_back(std::move(run));
        }
    }
    // Listed in reading order: readers of a PDF or SVG document take the text of runs in the order they are
    // drawn, whatever their place on the line.
    std::sort(joined.begin(), joined.end(), [](const LineRun& a, const LineRun& b) { return a.start < b.start; });
    std::vector<GlyphRun> runs;
    runs.reserve(joined.size());
    for (auto& [run, start] : joined) runs.push_back(std::move(run));
    return runs;
}

std::vector<char32_t> missing_glyphs(std::span<const std::uint8_t> bytes, std::uint32_t index, std::string_view text) {
    return missing_in(FaceCoverage(bytes, index), text);
}

std::vector<char32_t> missing_glyphs(const FontData& font, std::string_view text) {
    return missing_in(FaceCoverage(font), text);
}

bool face_covers(const FontData& font, char32_t c) { return FaceCoverage(font).covers(c); }

}  // namespace quenlark_text

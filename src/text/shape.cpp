#include "text/shape.h"

#include <hb.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_set>

#include "common/errors.h"
#include "text/cluster_cut.h"
#include "text/cmap.h"
#include "text/hb_ptr.h"
#include "text/itemize.h"
#include "text/ot_face.h"
#include "text/shaping_buffer.h"
#include "text/utf8.h"

namespace quenlark_text {

namespace {

// Which characters one face maps; the face is opened once and an unusable face covers nothing.
class FaceCoverage {
public:
    explicit FaceCoverage(const FontData& font) : FaceCoverage(font.data ? std::span<const std::uint8_t>(*font.data)
                                                                         : std::span<const std::uint8_t>{},
                                                               font.index) {}
    FaceCoverage(std::span<const std::uint8_t> bytes, std::uint32_t index) : face_(OtFace::open(bytes, index)) {
        if (face_) cmap_ = std::make_unique<CmapLookup>(*face_);
    }
    const std::optional<OtFace>& face() const { return face_; }
    // White space and controls are not asked about: callers skip them.
    bool covers(char32_t c) const { return cmap_ && cmap_->covers(c); }

private:
    std::optional<OtFace> face_;
    std::unique_ptr<CmapLookup> cmap_;
};

// The characters below this are looked up once per face, when it is opened: plot labels are mostly made of
// them (Latin, Latin-1 signs, Greek letters), and a label's coverage then costs a bit test per character.
constexpr char32_t kQuickCoverage = 0x400;

// A face opened once per font buffer, for coverage and for shaping. HarfBuzz builds its shaping plans and
// table accelerators per face on first use, which costs far more than shaping a label, and opening the face
// and its character map again for every label cost about as much as shaping it.
class OpenedFace {
public:
    explicit OpenedFace(const FontData& font) : bytes_(font.data), coverage_(font) {
        if (!coverage_.face()) return;
        font_.reset(hb_font_create(coverage_.face()->hb()));
        hb_font_make_immutable(font_.get());  // shared by threads that shape concurrently
        for (char32_t c = 0; c < kQuickCoverage; ++c) quick_[c] = coverage_.covers(c);
    }
    bool covers(char32_t c) const { return c < kQuickCoverage ? quick_[c] : coverage_.covers(c); }
    // Whether the face covers every character of `text` but white space and controls.
    bool covers_all(std::string_view text) const {
        bool all = true;
        for (std::size_t at = 0; all && at < text.size();) {
            const Utf8Char ch = decode_utf8_at(text, at);
            all = is_space_or_control(ch.c) || covers(ch.c);
            at += ch.length;
        }
        return all;
    }
    // The face for shaping; the internal error "invalid font data" when it cannot be opened.
    hb_font_t* hb() const {
        if (!font_) throw quenlark::InternalError("invalid font data");
        return font_.get();
    }
    std::uint16_t units_per_em() const { return coverage_.face()->units_per_em(); }

private:
    quenlark_core::SharedBytes bytes_;  // the face reads these bytes in place
    FaceCoverage coverage_;
    HbPtr<hb_font_t> font_;
    std::bitset<kQuickCoverage> quick_;
};

// Bounded like the metrics cache: a new font arriving while the cache is full empties it first.
constexpr std::size_t kOpenedFaceCacheLimit = 32;

std::shared_ptr<const OpenedFace> opened_face(const FontData& font) {
    static std::mutex mutex;
    static std::map<std::pair<const quenlark_core::Bytes*, std::uint32_t>, std::shared_ptr<const OpenedFace>> cache;
    const auto key = std::make_pair(font.data.get(), font.index);
    {
        std::lock_guard lock(mutex);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    // Opened outside the lock: another thread may open the same face meanwhile, and the first one stored wins.
    auto made = std::make_shared<const OpenedFace>(font);
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    if (cache.size() >= kOpenedFaceCacheLimit) cache.clear();
    cache.emplace(key, made);
    return made;
}

template <class Coverage>
std::vector<char32_t> missing_in(const Coverage& coverage, std::string_view text) {
    std::vector<char32_t> missing;
    std::unordered_set<char32_t> seen;
    for_each_char(text, [&](const Utf8Char& ch) {
        if (is_space_or_control(ch.c) || coverage.covers(ch.c)) return;
        if (seen.insert(ch.c).second) missing.push_back(ch.c);
    });
    return missing;
}

// One HarfBuzz buffer per thread, reused from label to label. A buffer keeps the memory of the longest text
// it held, so one that held a long text, before shaping or after, is given back.
constexpr unsigned int kKeptBufferLength = 4096;

struct ReusedBuffer {
    HbPtr<hb_buffer_t>& slot;
    unsigned int input_length = 0;
    ~ReusedBuffer() {
        if (std::max(input_length, hb_buffer_get_length(slot.get())) > kKeptBufferLength)
            slot.reset(hb_buffer_create());
    }
};

// Shapes `text` in the face into the calling thread's buffer and hands the buffer to `read`, which must not
// keep it.
template <class Read>
auto shape_into_buffer(const OpenedFace& face, std::string_view text, hb_direction_t direction, hb_script_t script,
                       Read&& read) {
    hb_font_t* const hb_font = face.hb();
    thread_local HbPtr<hb_buffer_t> slot(hb_buffer_create());
    // A buffer that could not be made is HarfBuzz's inert empty one, which fails every text: try again.
    if (!hb_buffer_allocation_successful(slot.get())) slot.reset(hb_buffer_create());
    ReusedBuffer reused{slot};
    hb_buffer_t* const buf = slot.get();
    fill_shaping_buffer(buf, text, direction, script);
    reused.input_length = hb_buffer_get_length(buf);
    hb_shape(hb_font, buf, nullptr, 0);
    if (!hb_buffer_allocation_successful(buf)) throw std::bad_alloc();
    return read(buf);
}

// Shapes `text` in the face call by call, as cluster_cut.h cuts it, and hands each call's buffer and the
// byte where its text starts to `read` (which must not keep the buffer), in visual order: the calls of a
// right-to-left text from its end. A direction or script left invalid is guessed once from the whole
// text, so that every call is shaped in the same one.
template <class Read>
void shape_calls(const OpenedFace& face, std::string_view text, hb_direction_t direction, hb_script_t script,
                 Read&& read) {
    std::size_t end = shaping_call_end(text, 0);
    if (end == text.size()) {  // one call: all text but long runs of marks or of joiners and controls
        shape_into_buffer(face, text, direction, script, [&](hb_buffer_t* buf) { read(buf, std::size_t{0}); });
        return;
    }
    std::vector<std::size_t> bounds{0};
    for (; end < text.size(); end = shaping_call_end(text, end)) bounds.push_back(end);
    bounds.push_back(text.size());
    if (direction == HB_DIRECTION_INVALID || script == HB_SCRIPT_INVALID) {
        const HbPtr<hb_buffer_t> whole = shaping_buffer(text, direction, script);
        direction = hb_buffer_get_direction(whole.get());
        script = hb_buffer_get_script(whole.get());
    }
    const std::size_t calls = bounds.size() - 1;
    for (std::size_t i = 0; i < calls; ++i) {
        const std::size_t k = HB_DIRECTION_IS_BACKWARD(direction) ? calls - 1 - i : i;
        shape_into_buffer(face, text.substr(bounds[k], bounds[k + 1] - bounds[k]), direction, script,
                          [&](hb_buffer_t* buf) { read(buf, bounds[k]); });
    }
}

GlyphRun shape_segment(const OpenedFace& face, const FontData& font, std::string_view text, float size,
                       hb_direction_t direction, hb_script_t script) {
    GlyphRun run;
    run.text = std::string(text);
    run.font = font;
    run.size = size;
    const float scale = size / static_cast<float>(face.units_per_em());
    float pen_x = 0.0f, pen_y = 0.0f;
    shape_calls(face, text, direction, script, [&](hb_buffer_t* buf, std::size_t start) {
        unsigned int n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        run.right_to_left = hb_buffer_get_direction(buf) == HB_DIRECTION_RTL;
        if (run.glyphs.empty()) run.glyphs.reserve(n);
        for (unsigned int i = 0; i < n; ++i) {
            quenlark_core::PositionedGlyph g;
            g.glyph_id = static_cast<std::uint16_t>(info[i].codepoint);
            g.cluster = info[i].cluster + static_cast<std::uint32_t>(start);
            const float advance = static_cast<float>(pos[i].x_advance) * scale;
            g.advance = advance;
            g.x = pen_x + static_cast<float>(pos[i].x_offset) * scale;
            g.y = -(pen_y + static_cast<float>(pos[i].y_offset) * scale);
            pen_x += advance;
            pen_y += static_cast<float>(pos[i].y_advance) * scale;
            run.glyphs.push_back(g);
        }
    });
    return run;
}

// The primary face and the fallbacks, asked which one draws a character. Faces are opened only when a
// character first needs them: without fallbacks, every character is the primary face's.
class FaceChain {
public:
    FaceChain(const FontData& primary, std::span<const FontData> fallbacks)
        : primary_(primary), fallbacks_(fallbacks), opened_(fallbacks.size() + 1) {}

    // Whether the primary face draws every character of `text` that another face might draw instead.
    bool primary_draws_all(std::string_view text) { return fallbacks_.empty() || opened(0).covers_all(text); }

    // 0 for the primary face, i + 1 for the i-th fallback: the first that covers c, else the primary.
    std::size_t face_for(char32_t c) {
        for (std::size_t face_no = 0; face_no < opened_.size(); ++face_no)
            if (opened(face_no).covers(c)) return face_no;
        return 0;
    }

    // The face of a character that follows one drawn in face `before`: a character that continues its
    // cluster stays in that face when the face covers it or when it draws nothing, so that a cluster, and a
    // sequence held together by joiners, is shaped whole in one face.
    std::size_t face_after(std::size_t before, char32_t c) {
        if (continues_cluster(c) && (is_default_ignorable(c) || opened(before).covers(c))) return before;
        return face_for(c);
    }

    const FontData& face(std::size_t face_no) const { return face_no == 0 ? primary_ : fallbacks_[face_no - 1]; }

    const OpenedFace& opened(std::size_t face_no) {
        if (!opened_[face_no]) opened_[face_no] = opened_face(face(face_no));
        return *opened_[face_no];
    }

private:
    const FontData& primary_;
    std::span<const FontData> fallbacks_;
    std::vector<std::shared_ptr<const OpenedFace>> opened_;
};

// The runs of a line, each with where its text starts in the line's text.
struct Line {
    std::vector<GlyphRun> runs;
    std::vector<std::size_t> starts;

    void add(GlyphRun&& run, std::size_t start) {
        runs.push_back(std::move(run));
        starts.push_back(start);
    }
};

// Appends one piece of the line to `line`, in its own direction and script, split into runs by the face
// that draws each character; each run is shaped with its pen at 0. The runs go in visual order, left to
// right.
void shape_piece(FaceChain& faces, float size, std::string_view text, const TextPiece& piece, Line& line) {
    const hb_direction_t direction = piece.right_to_left() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
    const std::string_view slice = text.substr(piece.start, piece.end - piece.start);
    const auto first = static_cast<std::ptrdiff_t>(line.runs.size());
    const auto flush = [&](std::size_t start, std::size_t end, std::size_t face_no) {
        if (end <= start) return;
        line.add(shape_segment(faces.opened(face_no), faces.face(face_no), slice.substr(start, end - start), size,
                               direction, piece.script),
                 piece.start + start);
    };
    if (faces.primary_draws_all(slice)) {
        flush(0, slice.size(), 0);
        return;
    }
    std::size_t run_start = 0;
    std::size_t current = 0;
    bool after_character = false;
    for_each_char(slice, [&](const Utf8Char& ch) {
        // White space and controls stay with the run they fall in.
        std::size_t face_no = current;
        if (!is_space_or_control(ch.c)) face_no = after_character ? faces.face_after(current, ch.c) : faces.face_for(ch.c);
        after_character = true;
        if (face_no != current) {
            flush(run_start, ch.offset, current);
            run_start = ch.offset;
            current = face_no;
        }
    });
    flush(run_start, slice.size(), current);
    if (piece.right_to_left()) {
        std::reverse(line.runs.begin() + first, line.runs.end());
        std::reverse(line.starts.begin() + first, line.starts.end());
    }
}

// Whether run b, drawn just right of run a, continues it: one face, one size, one direction, and texts that
// follow each other in reading order. Such runs come from pieces cut for their script alone.
bool continues(const GlyphRun& a, std::size_t a_start, const GlyphRun& b, std::size_t b_start) {
    if (!a.font.same_font(b.font) || a.size != b.size || a.right_to_left != b.right_to_left) return false;
    return a.right_to_left ? b_start + b.text.size() == a_start : a_start + a.text.size() == b_start;
}

// Run b joined onto run a (just left of it) as one run: the glyphs stay in visual order, the text is in
// reading order and the clusters count from its start.
void join(GlyphRun& a, std::size_t& a_start, GlyphRun&& b, std::size_t b_start) {
    GlyphRun& later = a.right_to_left ? a : b;
    const auto shift = static_cast<std::uint32_t>((a.right_to_left ? b : a).text.size());
    for (auto& g : later.glyphs) g.cluster += shift;
    if (a.right_to_left) {
        a.text.insert(0, b.text);
        a_start = b_start;
    } else {
        a.text += b.text;
    }
    a.glyphs.insert(a.glyphs.end(), b.glyphs.begin(), b.glyphs.end());
}

// The runs of a line placed on one pen, left to right, joined where cut for their script alone, and listed
// in reading order.
std::vector<GlyphRun> finish_line(Line&& line) {
    float pen = 0.0f;
    for (auto& run : line.runs) {
        float advance_sum = -0.0f;
        for (auto& g : run.glyphs) {
            g.x += pen;
            advance_sum += g.advance;
        }
        pen += advance_sum;
    }
    if (line.runs.size() == 1) return std::move(line.runs);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < line.runs.size(); ++i) {
        if (kept > 0 && continues(line.runs[kept - 1], line.starts[kept - 1], line.runs[i], line.starts[i])) {
            join(line.runs[kept - 1], line.starts[kept - 1], std::move(line.runs[i]), line.starts[i]);
        } else {
            if (i != kept) {
                line.runs[kept] = std::move(line.runs[i]);
                line.starts[kept] = line.starts[i];
            }
            ++kept;
        }
    }
    line.runs.resize(kept);
    line.starts.resize(kept);
    // Listed in reading order: readers of a PDF or SVG document take the text of runs in the order they are
    // drawn, whatever their place on the line.
    if (std::is_sorted(line.starts.begin(), line.starts.end())) return std::move(line.runs);
    std::vector<std::size_t> order(kept);
    for (std::size_t i = 0; i < kept; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return line.starts[a] < line.starts[b]; });
    std::vector<GlyphRun> runs;
    runs.reserve(kept);
    for (const std::size_t i : order) runs.push_back(std::move(line.runs[i]));
    return runs;
}

}  // namespace

GlyphRun shape_text(const FontData& font, std::string_view text, float size) {
    return shape_segment(*opened_face(font), font, text, size, HB_DIRECTION_INVALID, HB_SCRIPT_INVALID);
}

std::vector<GlyphRun> shape_with_fallback(const FontData& primary, std::span<const FontData> fallbacks, float size,
                                          std::string_view text) {
    if (text.empty()) return {shape_text(primary, text, size)};
    FaceChain faces(primary, fallbacks);
    const std::vector<TextPiece> pieces = itemize(text);
    Line line;
    if (pieces.size() == 1) {
        shape_piece(faces, size, text, pieces.front(), line);
    } else {
        for (const std::size_t k : visual_order(pieces)) shape_piece(faces, size, text, pieces[k], line);
    }
    return finish_line(std::move(line));
}

float line_advance(const FontData& font, std::string_view text, float size) {
    const std::vector<TextPiece> pieces = itemize(text);
    float width = -0.0f;
    if (pieces.size() == 1) {
        // One run: its advances summed as they are made, without making the run.
        const OpenedFace& face = *opened_face(font);
        const hb_direction_t direction = pieces.front().right_to_left() ? HB_DIRECTION_RTL : HB_DIRECTION_LTR;
        const float scale = size / static_cast<float>(face.units_per_em());
        shape_calls(face, text, direction, pieces.front().script, [&](hb_buffer_t* buf, std::size_t) {
            unsigned int n = 0;
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
            for (unsigned int i = 0; i < n; ++i) width += static_cast<float>(pos[i].x_advance) * scale;
        });
        return width;
    }
    for (const GlyphRun& run : shape_with_fallback(font, {}, size, text))
        for (const auto& g : run.glyphs) width += g.advance;
    return width;
}

std::vector<char32_t> missing_glyphs(std::span<const std::uint8_t> bytes, std::uint32_t index, std::string_view text) {
    return missing_in(FaceCoverage(bytes, index), text);
}

std::vector<char32_t> missing_glyphs(const FontData& font, std::string_view text) {
    return missing_in(*opened_face(font), text);
}

bool face_covers(const FontData& font, char32_t c) { return opened_face(font)->covers(c); }

}  // namespace quenlark_text

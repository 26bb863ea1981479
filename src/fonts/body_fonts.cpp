/*
 * Resolves the four body faces from a global sans-serif family list and a global cache of resolved
 * faces, each behind its own mutex. resolve_body and body_faces lock the cache and fill any
 * missing slot through resolve_from_host. That function tries each family in the font database and
 * falls back to the embedded Liberation Sans face of the style. set_sans_serif replaces the list
 * and then clears the cache, so the next lookup resolves against the new list.
 */
#include "fonts/body_fonts.h"

#include <mutex>
#include <optional>

#include "fonts/embedded_fonts.h"
#include "fonts/font_db.h"
#include "fonts/math_fonts.h"

namespace quenlark::fonts {

namespace {

// std::mutex has no poisoned state: a holder that throws releases it through its guard and later callers
// go on normally.
struct SansSerif {
    std::mutex mutex;
    // set_sans_serif stores nullopt instead of an empty list, and nullopt means the default list.
    std::optional<std::vector<std::string>> families;  // never an empty list
};

SansSerif& sans_serif() {
    // A function-local static is constructed on the first call, and C++ makes that initialisation
    // thread-safe.
    static SansSerif s;
    return s;
}

struct BodyCache {
    std::mutex mutex;
    // Indexed by 2 * bold + italic; absent as a whole until the first resolution after a reset.
    std::optional<std::array<std::optional<ResolvedFace>, 4>> faces;
};

BodyCache& body_cache() {
    static BodyCache c;
    return c;
}

// Regular 0, italic 1, bold 2, bold-italic 3.
std::size_t slot(FaceStyle s) { return 2 * std::size_t{s.bold} + std::size_t{s.italic}; }

std::vector<std::string> current_families() {
    SansSerif& s = sans_serif();
    std::lock_guard lock(s.mutex);
    // A copy is returned so the caller can use it after the lock is released.
    return s.families ? *s.families : default_sans_serif();
}

ResolvedFace embedded_face(FaceStyle style) {
    struct Embedded {
        embedded::FontFile (*file)();
        const char* postscript_name;
    };
    // Ordered by slot(): regular, italic, bold, bold-italic.
    static const Embedded kFaces[4] = {
        {embedded::liberation_sans_regular, "LiberationSans-Regular"},
        {embedded::liberation_sans_italic, "LiberationSans-Italic"},
        {embedded::liberation_sans_bold, "LiberationSans-Bold"},
        {embedded::liberation_sans_bold_italic, "LiberationSans-BoldItalic"},
    };
    const Embedded& e = kFaces[slot(style)];
    // The bytes are copied out of the embedded data, using face index 0.
    return ResolvedFace{"Liberation Sans", e.postscript_name, quenlark_core::FontData{copy_bytes(e.file()), 0}};
}

// Resolves the style into the cache unless present. The cache lock must be held.
const ResolvedFace& cached_face(BodyCache& cache, FaceStyle style, const std::vector<std::string>* families) {
    // After a reset the whole array is recreated empty, so every style resolves again.
    if (!cache.faces) cache.faces.emplace();
    auto& entry = (*cache.faces)[slot(style)];
    // With families null, current_families takes the list lock while the cache lock is held, which
    // is the documented order.
    if (!entry) entry = resolve_from_host(families ? *families : current_families(), style);
    return *entry;
}

}  // namespace

std::vector<std::string> default_sans_serif() { return {"Arial", "Helvetica", "Liberation Sans"}; }

ResolvedFace resolve_from_host(const std::vector<std::string>& families, FaceStyle style) {
    const FontDatabase& db = font_db();
    // Bold asks for weight 700 and regular for 400, both at normal stretch.
    const FaceTraits wanted{static_cast<std::uint16_t>(style.bold ? 700 : 400), kStretchNormal,
                            style.italic ? FontStyle::Italic : FontStyle::Normal};
    for (const std::string& family : families) {
        auto loaded = load_family(db, family, wanted);
        if (!loaded) continue;
        const FaceRecord& rec = *loaded->record;
        // The face reports the record's first family name when it has one, otherwise the name that
        // was asked for.
        return ResolvedFace{rec.families.empty() ? family : rec.families.front(), rec.postscript_name,
                            std::move(loaded->font)};
    }
    return embedded_face(style);
}

ResolvedFace resolve_body(FaceStyle style) {
    BodyCache& cache = body_cache();
    std::lock_guard lock(cache.mutex);
    return cached_face(cache, style, nullptr);
}

std::array<quenlark_core::FontData, 4> body_faces() {
    BodyCache& cache = body_cache();
    std::lock_guard lock(cache.mutex);
    // Regular, bold, italic, bold-italic: this is not slot() order, and out is filled in this
    // order.
    constexpr FaceStyle kOrder[4] = {{false, false}, {true, false}, {false, true}, {true, true}};
    std::optional<std::vector<std::string>> families;
    for (FaceStyle s : kOrder) {
        if (cache.faces && (*cache.faces)[slot(s)]) continue;
        // The list is read at most once, and only if some slot is missing, so all missing faces
        // resolve against the same list.
        if (!families) families = current_families();
        cached_face(cache, s, &*families);
    }
    std::array<quenlark_core::FontData, 4> out;
    // Every slot was filled by the loop above, so this pass only reads from the cache.
    for (std::size_t i = 0; i < 4; ++i) out[i] = cached_face(cache, kOrder[i], nullptr).font;
    return out;
}

FaceStyle style_of_selector(std::string_view kind) {
    const auto has = [&](std::string_view s) { return kind.find(s) != std::string_view::npos; };
    // These are case-sensitive substring tests: "bolditalic" gives both flags, while "Bold" gives
    // neither.
    return FaceStyle{has("bold"), has("italic") || has("oblique")};
}

quenlark_core::FontData font_for_kind(std::string_view kind) {
    if (kind == "math") return math_font();
    // A selector containing none of the words, such as "sans", also gives the regular face through
    // the default FaceStyle.
    if (kind == "body") return resolve_body(FaceStyle{}).font;
    return resolve_body(style_of_selector(kind)).font;
}

void set_sans_serif(std::vector<std::string> families) {
    {
        SansSerif& s = sans_serif();
        std::lock_guard lock(s.mutex);
        // The family lock is released at the end of this block before the cache lock is taken, so
        // the two are never held against the documented order.
        if (families.empty()) s.families.reset();
        else s.families = std::move(families);
    }
    BodyCache& cache = body_cache();
    std::lock_guard lock(cache.mutex);
    cache.faces.reset();
}

std::vector<std::string> get_sans_serif() { return current_families(); }

}  // namespace quenlark::fonts

/*
 * Builds and queries the font database. Directory scanning collects font files, and each file's
 * faces are opened and reduced to a FaceRecord holding family names, a PostScript name and traits.
 * query then picks the best record for a family and the wanted traits. Files on disk are scanned
 * from a sparse copy of their descriptive tables, and their records keep only the path; load_face
 * later reads the whole current file and checks it again. The process-wide database comes from
 * fontconfig's directories or the standard ones, followed by the embedded faces.
 */
#include "fonts/font_db.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "fonts/embedded_fonts.h"
#include "fonts/font_file.h"
#include "text/ot_face.h"
#include "text/tables.h"

namespace quenlark::fonts {

namespace {

namespace fs = std::filesystem;
using quenlark_text::OtFace;

std::string name_string(hb_face_t* face, hb_ot_name_id_t id, hb_language_t language) {
    // The first call only measures, returning the UTF-8 length without the terminating NUL, so the
    // buffer gets one extra byte. The second call reports in `size` how many bytes it wrote, and
    // the resize drops the NUL.
    unsigned int length = hb_ot_name_get_utf8(face, id, language, nullptr, nullptr);
    if (length == 0) return {};
    std::string out(length + 1, '\0');
    unsigned int size = length + 1;
    hb_ot_name_get_utf8(face, id, language, &size, out.data());
    out.resize(size);
    return out;
}

// The typographic family names when the face has any, else the legacy family names; the default (English)
// name first, then each other language's distinct spelling.
std::vector<std::string> family_names(hb_face_t* face) {
    unsigned int count = 0;
    const hb_ot_name_entry_t* entries = hb_ot_name_list_names(face, &count);
    // Typographic names win; the legacy family id is tried only when no typographic entry exists
    // or every one of them reads as empty.
    for (hb_ot_name_id_t id : {HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_OT_NAME_ID_FONT_FAMILY}) {
        std::vector<std::string> names;
        const auto add = [&](std::string s) {
            if (!s.empty() && std::find(names.begin(), names.end(), s) == names.end()) names.push_back(std::move(s));
        };
        bool present = false;
        for (unsigned int i = 0; i < count; ++i) present |= entries[i].name_id == id;
        if (!present) continue;
        // HB_LANGUAGE_INVALID asks for the default-language entry, which puts it first; `add`
        // drops later entries with the same spelling.
        add(name_string(face, id, HB_LANGUAGE_INVALID));
        for (unsigned int i = 0; i < count; ++i)
            if (entries[i].name_id == id) add(name_string(face, id, entries[i].language));
        if (!names.empty()) return names;
    }
    return {};
}

std::uint16_t stretch_of(std::uint16_t width_class) {
    // Width classes outside 1..9, zero included, read as normal stretch.
    return width_class >= 1 && width_class <= 9 ? width_class : kStretchNormal;
}

FaceTraits traits_of(const OtFace& face) {
    FaceTraits t;
    const auto os2 = quenlark_text::read_os2(face.table(HB_TAG('O', 'S', '/', '2')).reader());
    if (os2) {
        if (os2->weight_class != 0) t.weight = os2->weight_class;
        t.stretch = stretch_of(os2->width_class);
        // Bit 0 of fsSelection marks italic. Bit 9 marks oblique and counts only from table
        // version 4, and italic wins when both bits are set.
        if (os2->fs_selection & 1u) t.style = FontStyle::Italic;
        else if (os2->version >= 4 && (os2->fs_selection & (1u << 9))) t.style = FontStyle::Oblique;
    } else if (const auto head = quenlark_text::read_head(face.table(HB_TAG('h', 'e', 'a', 'd')).reader())) {
        // Without an OS/2 table, the head table's macStyle bits give only bold (weight 700) and
        // italic, and stretch keeps its default.
        if (head->mac_style & 1u) t.weight = 700;
        if (head->mac_style & 2u) t.style = FontStyle::Italic;
    }
    return t;
}

bool has_font_extension(const fs::path& p) {
    // Matching is case-sensitive, so only all-lower and all-upper suffixes count; a name like
    // "a.Ttf" is skipped.
    static const std::set<std::string> kExtensions = {".ttf", ".ttc", ".otf", ".otc", ".TTF", ".TTC", ".OTF", ".OTC"};
    return kExtensions.contains(p.extension().string());
}

// The <dir> entries of the fontconfig configuration (fontconfig honours FONTCONFIG_FILE, the XDG prefixes and
// "~"), or nothing when no configuration could be read. A missing configuration file is not complained about
// on standard error (a host without fontconfig's files is an ordinary one here): it reads as a configuration
// without directories.
std::optional<std::vector<std::string>> configured_font_dirs() {
    FcConfig* config = FcConfigCreate();
    if (!config) return std::nullopt;
    std::optional<std::vector<std::string>> dirs;
    // The null file name loads the default configuration, and FcFalse keeps parse complaints off
    // standard error. A successful parse yields a vector even when it holds no directories.
    if (FcConfigParseAndLoad(config, nullptr, FcFalse)) {
        dirs.emplace();
        if (FcStrList* list = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(list)) dirs->emplace_back(reinterpret_cast<const char*>(dir));
            FcStrListDone(list);
        }
    }
    FcConfigDestroy(config);
    return dirs;
}

std::vector<std::string> standard_font_dirs() {
    std::vector<std::string> dirs = {"/usr/share/fonts/", "/usr/local/share/fonts/"};
    if (const char* home = std::getenv("HOME")) {
        dirs.push_back((fs::path(home) / ".fonts").string());
        dirs.push_back((fs::path(home) / ".local/share/fonts").string());
    }
    return dirs;
}

void add_dir_recursive(FontDatabase& db, const fs::path& dir, std::set<fs::path>& visited) {
    std::error_code ec;
    // Canonical paths make two routes to one directory, through symlinks or "..", count as a
    // single visit.
    const fs::path canonical = fs::canonical(dir, ec);
    if (ec || !visited.insert(canonical).second) return;  // unreadable, or a symlink loop
    std::vector<fs::path> entries;
    // A listing error ends the loop but keeps the entries read so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // Sorting fixes the scan order, and with it the order of faces_, whatever order the directory
    // lists its entries in.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        // is_directory follows symlinks, so linked directories are scanned too, under the visited
        // guard. An entry whose status cannot be read counts as neither a directory nor a regular
        // file.
        if (fs::is_directory(p, ec)) add_dir_recursive(db, p, visited);
        else if (has_font_extension(p) && fs::is_regular_file(p, ec)) db.add_font_file(p.string());
    }
}

FontDatabase build_font_db() {
    FontDatabase db;
    auto dirs = configured_font_dirs();
    // An empty configured list falls back as well, so a host whose configuration names no
    // directories still scans the usual places.
    if (!dirs || dirs->empty()) dirs = standard_font_dirs();
    // One visited set for all: a directory listed below another one already scanned is not added twice.
    std::set<fs::path> visited;
    for (const std::string& dir : *dirs) add_dir_recursive(db, dir, visited);
    // The embedded faces are added after every host face, so the database holds them even on a
    // host with no fonts.
    for (auto file : {embedded::liberation_sans_regular(), embedded::liberation_sans_bold(),
                      embedded::liberation_sans_italic(), embedded::liberation_sans_bold_italic()})
        db.add_font_bytes(copy_bytes(file));
    return db;
}

}  // namespace

quenlark_core::SharedBytes copy_bytes(std::span<const std::uint8_t> bytes) {
    return std::make_shared<const quenlark_core::Bytes>(bytes.begin(), bytes.end());
}

// Faces that fail to open or carry no family name are skipped, so a collection may yield fewer
// records than its face count. Each record starts as a copy of `source`, keeping the file's path
// or bytes with its own index.
void FontDatabase::add_faces(std::span<const std::uint8_t> bytes, const FaceRecord& source) {
    const std::uint32_t n = quenlark_text::face_count(bytes);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto face = OtFace::open(bytes, i);
        if (!face) continue;
        FaceRecord rec = source;
        rec.index = i;
        rec.families = family_names(face->hb());
        if (rec.families.empty()) continue;  // no query can ever find it
        rec.postscript_name = name_string(face->hb(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID);
        // A face without a PostScript name takes its first family name instead.
        if (rec.postscript_name.empty() && !rec.families.empty()) rec.postscript_name = rec.families.front();
        rec.traits = traits_of(*face);
        faces_.push_back(std::move(rec));
    }
}

void FontDatabase::add_font_bytes(quenlark_core::SharedBytes bytes) {
    if (!bytes) return;
    FaceRecord source;
    source.source = bytes;
    add_faces(*bytes, source);
}

void FontDatabase::add_font_file(const std::string& path) {
    // Only the sparse table copy is read here, since names and traits need nothing more. The
    // record keeps the path, and load_face reads the full file later.
    const auto file = read_font_tables(path);
    if (!file) return;
    FaceRecord source;
    source.source = path;
    add_faces(file->bytes(), source);
}

void FontDatabase::add_font_dir(const std::string& dir) {
    // The visited set is fresh for each call: it catches loops within one tree, but a second call
    // for the same directory scans it again.
    std::set<fs::path> visited;
    add_dir_recursive(*this, dir, visited);
}

std::optional<std::size_t> FontDatabase::query(std::string_view family, FaceTraits wanted) const {
    std::vector<std::size_t> ids;
    std::vector<FaceTraits> traits;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        const auto& names = faces_[i].families;
        if (std::find(names.begin(), names.end(), family) == names.end()) continue;
        ids.push_back(i);
        traits.push_back(faces_[i].traits);
    }
    // css_best_match sees only the matching faces' traits, so its answer indexes that filtered
    // list, and ids maps it back into faces_.
    const auto best = css_best_match(traits, wanted);
    if (!best) return std::nullopt;
    return ids[*best];
}

const FontDatabase& font_db() {
    static const FontDatabase db = build_font_db();
    return db;
}

std::optional<quenlark_core::FontData> load_face(const FaceRecord& face) {
    quenlark_core::SharedBytes bytes;
    if (const auto* memory = std::get_if<quenlark_core::SharedBytes>(&face.source)) {
        // In-memory fonts are copied as well, so each load gets its own byte identity.
        bytes = copy_bytes(**memory);
    } else {
        auto read = read_whole_file(std::get<std::string>(face.source));
        if (!read) return std::nullopt;
        bytes = std::make_shared<const quenlark_core::Bytes>(std::move(*read));
    }
    // The file may have changed since it was scanned.
    if (!quenlark_text::is_valid_face(*bytes, face.index)) return std::nullopt;
    return quenlark_core::FontData{std::move(bytes), face.index};
}

std::optional<LoadedFace> load_family(const FontDatabase& db, std::string_view family, FaceTraits wanted) {
    const auto id = db.query(family, wanted);
    if (!id) return std::nullopt;
    // The record pointer points into db's face list and stays valid only while that list is not
    // grown.
    const FaceRecord& rec = db.faces()[*id];
    auto font = load_face(rec);
    if (!font) return std::nullopt;
    return LoadedFace{&rec, std::move(*font)};
}

}  // namespace quenlark::fonts

/*
 * Turns the glyphs a document draws with one face into PDF font objects. While pages are drawn,
 * note_cluster and note_carrier fill a map from glyph id to text, naming each glyph once. write
 * turns that map into a subset of the face that keeps glyph ids, or into the whole face when
 * HarfBuzz refuses to subset it. It picks CFF or TrueType by the tables of the program actually
 * embedded. It then emits a Type0 font, its CID font with widths, a font descriptor, the font file
 * stream and a ToUnicode CMap, with CIDs equal to the glyph ids.
 */
#include "render_pdf/pdf_font.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render_pdf/pdf_syntax.h"
#include "text/hb_ptr.h"
#include "text/ot_face.h"
#include "text/standalone_face.h"
#include "text/utf8.h"

namespace quenlark::pdf {

namespace {

// The text library's HarfBuzz deleters, and the subsetter's input besides.
struct HbDeleter : quenlark_text::HbDeleter {
    using quenlark_text::HbDeleter::operator();
    // Lets HbPtr own subset inputs too, alongside the handle types the base deleter frees.
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
template <class T>
using HbPtr = std::unique_ptr<T, HbDeleter>;

using GlyphTexts = std::map<std::uint16_t, std::string>;

// The font's PostScript name reduced to characters every reader accepts in a font name.
std::string postscript_name(hb_face_t* face) {
    char buf[128];
    unsigned int len = sizeof buf;
    // The name is read into a fixed buffer, and the loop below stops at len or at the first NUL,
    // whichever comes first.
    hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf);
    std::string name;
    for (unsigned i = 0; i < len && buf[i]; ++i) {
        const char c = buf[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            name.push_back(c);
    }
    // A name with no acceptable character falls back to Font, so BaseFont is never empty.
    return name.empty() ? std::string("Font") : name;
}

// Six capital letters naming the subset, derived from the glyph set so the same subset gets the same tag.
std::string subset_tag(const GlyphTexts& glyphs, ObjectId id) {
    // Glyph ids come in ascending map order, so the same glyph set with the same object id always
    // gives the same tag; mixing in the id makes two fonts with equal glyph sets likely to differ.
    std::uint64_t h = 0xcbf29ce484222325ull ^ id;
    for (const auto& entry : glyphs) h = (h ^ entry.first) * 0x100000001b3ull;
    std::string tag;
    // Takes six base-26 digits of the hash, lowest first, each as a letter A to Z; e.g. h = 27
    // gives BBAAAA.
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + h % 26));
        h /= 26;
    }
    return tag;
}

// The subset program keeping every drawn glyph at its own id, or null when HarfBuzz refuses the face. Glyph 0
// keeps its outline only when it is drawn (the missing-glyph box); otherwise the subsetter empties it.
HbPtr<hb_blob_t> subset_program(hb_face_t* face, const GlyphTexts& glyphs) {
    HbPtr<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input) return nullptr;
    hb_set_t* set = hb_subset_input_glyph_set(input.get());
    // Glyph 0 is always kept, because a font program needs its notdef glyph even when nothing
    // draws it.
    hb_set_add(set, 0);
    for (const auto& entry : glyphs) hb_set_add(set, entry.first);
    const bool box_drawn = glyphs.count(0) > 0;
    // RETAIN_GIDS leaves each kept glyph at its original id, which write relies on by writing CIDs
    // equal to glyph ids and, for TrueType, an identity CIDToGIDMap.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS |
                                               (box_drawn ? HB_SUBSET_FLAGS_NOTDEF_OUTLINE : HB_SUBSET_FLAGS_DEFAULT));
    HbPtr<hb_face_t> subset(hb_subset_or_fail(face, input.get()));
    if (!subset) return nullptr;
    HbPtr<hb_blob_t> blob(hb_face_reference_blob(subset.get()));
    // An empty blob counts as a refusal, so write falls back to the whole face instead of
    // embedding nothing.
    if (hb_blob_get_length(blob.get()) == 0) return nullptr;
    return blob;
}

bool has_table(hb_face_t* face, hb_tag_t tag) {
    HbPtr<hb_blob_t> blob(hb_face_reference_table(face, tag));
    return hb_blob_get_length(blob.get()) > 0;
}

// Whether a font program's outlines are CFF (embedded as an OpenType program) rather than TrueType.
bool is_cff_program(std::string_view program) {
    // The read-only blob views the caller's bytes without copying them; blob and face are both
    // freed before returning.
    HbPtr<hb_blob_t> blob(hb_blob_create(program.data(), static_cast<unsigned int>(program.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    HbPtr<hb_face_t> face(hb_face_create(blob.get(), 0));
    // Either CFF table version counts as CFF outlines.
    return has_table(face.get(), HB_TAG('C', 'F', 'F', ' ')) || has_table(face.get(), HB_TAG('C', 'F', 'F', '2'));
}

// Font units to the glyph space of PDF fonts (1000 per em).
float to_glyph_space(double v, unsigned upem) { return static_cast<float>(v * 1000.0 / upem); }

// Builds the CID font's W array, where each run of consecutive glyph ids becomes one group of a
// start id and a width list. Glyphs 3, 4 and 7 give a result shaped like [ 3 [w3 w4] 7 [w7] ], and
// an empty map gives [ ].
std::string widths_array(hb_font_t* font, unsigned upem, const GlyphTexts& glyphs) {
    std::string out = "[";
    // No glyph id can follow -2, since that would need an id of -1, so the first glyph always
    // opens a group.
    long previous = -2;
    for (const auto& entry : glyphs) {
        // Advances come in font units because write sets the font scale to units per em.
        const float w = to_glyph_space(hb_font_get_glyph_h_advance(font, entry.first), upem);
        // A gap in the ids closes the open group, if there is one, and starts a new group at this
        // id.
        if (static_cast<long>(entry.first) != previous + 1) {
            if (previous >= 0) out += "]";
            out.push_back(' ');
            out += std::to_string(entry.first);
            out += " [";
        }
        append_operand(out, w);
        previous = entry.first;
    }
    if (previous >= 0) out += "]";
    out += " ]";
    return out;
}

// Maps each noted glyph id, as a two-byte code matching Identity-H, to its text in UTF-16 hex; one
// glyph may map to several characters.
std::string to_unicode_cmap(const GlyphTexts& glyphs) {
    std::vector<std::pair<std::uint16_t, std::string_view>> pairs;
    // A glyph whose name was too long for an entry reads as the replacement character.
    for (const auto& [gid, text] : glyphs) pairs.emplace_back(gid, text.empty() ? std::string_view("\xEF\xBF\xBD") : text);
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // Entries go in sections of at most 100, a limit of the CMap format. 250 glyphs give sections
    // of 100, 100 and 50, and no glyphs give no section.
    for (std::size_t at = 0; at < pairs.size(); at += 100) {
        const std::size_t n = std::min<std::size_t>(100, pairs.size() - at);
        out += std::to_string(n) + " beginbfchar\n";
        for (std::size_t i = at; i < at + n; ++i) {
            out.push_back('<');
            append_hex16(out, pairs[i].first);
            out += "> <";
            quenlark_text::for_each_char(pairs[i].second,
                                         [&](const quenlark_text::Utf8Char& ch) { append_utf16_hex(out, ch.c); });
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Figures for the font descriptor, all in 1000-per-em glyph space except the angle, which is in
// degrees; a figure whose table is missing or too short stays 0.
struct FaceFigures {
    float bbox[4] = {0, 0, 0, 0};
    float italic_angle = 0;
    float ascent = 0;
    float descent = 0;
};

FaceFigures face_figures(const quenlark_text::OtFace& face) {
    FaceFigures f;
    const unsigned upem = face.units_per_em();
    const auto head = face.table(HB_TAG('h', 'e', 'a', 'd'));
    const auto hr = head.reader();
    // The head table holds its bounding box as four signed values from byte 36 (xMin, yMin, xMax,
    // yMax). With 2048 units per em, a yMax of 1638 becomes about 799.8.
    for (int i = 0; i < 4; ++i)
        if (auto v = hr.i16(36 + 2 * static_cast<std::size_t>(i))) f.bbox[i] = to_glyph_space(*v, upem);
    const auto post = face.table(HB_TAG('p', 'o', 's', 't'));
    // The italic angle in post is signed 16.16 fixed point at byte 4, so the bits are read as
    // signed before dividing; 0xFFF40000 becomes -12 degrees.
    if (auto a = post.reader().u32(4)) f.italic_angle = static_cast<float>(static_cast<std::int32_t>(*a) / 65536.0);
    const auto hhea = face.table(HB_TAG('h', 'h', 'e', 'a'));
    // These are the ascender and descender of hhea at bytes 4 and 6; the descender keeps its sign,
    // negative below the baseline.
    if (auto a = hhea.reader().i16(4)) f.ascent = to_glyph_space(*a, upem);
    if (auto d = hhea.reader().i16(6)) f.descent = to_glyph_space(*d, upem);
    return f;
}

}  // namespace

EmbeddedFont::EmbeddedFont(quenlark_core::FontData font, std::string resource_name, ObjectId id)
    : font_(std::move(font)), resource_name_(std::move(resource_name)), id_(id) {}

std::vector<std::string_view> EmbeddedFont::note_cluster(std::span<const std::uint16_t> glyph_ids,
                                                         std::string_view text, bool right_to_left) {
    // Entries are created empty when missing, and which ones already had text is recorded before
    // any naming. std::map keeps element addresses across inserts, so these pointers stay valid. A
    // glyph repeated in the cluster shares one entry, and only its first name is kept.
    std::vector<std::string*> entries;
    std::vector<bool> named;
    for (const std::uint16_t id : glyph_ids) {
        entries.push_back(&glyphs_[id]);
        named.push_back(!entries.back()->empty());
    }
    // Names stay as first given, so a cluster of glyphs drawn before (most of a longer text) needs none.
    if (std::find(named.begin(), named.end(), false) != named.end()) {
        // Only unnamed glyphs take the new names. An empty name, meaning too long for an entry,
        // leaves the glyph open to be named by a later cluster.
        const std::vector<std::string> names = cluster_names(glyph_ids, text, named, characters(), right_to_left);
        for (std::size_t i = 0; i < glyph_ids.size(); ++i)
            if (entries[i]->empty()) *entries[i] = names[i];
    }
    // The returned views point into the map's own strings.
    std::vector<std::string_view> said;
    for (const std::string* entry : entries) said.emplace_back(*entry);
    return said;
}

FontCharacters& EmbeddedFont::characters() {
    // The character data is built from the font data on first use and kept for later calls.
    if (!characters_) characters_ = std::make_unique<FontCharacters>(font_);
    return *characters_;
}

// Carriers are tried in the order carriers_of gives them. The first one already holding c as its
// text wins, so repeated calls for c return the same glyph. Failing that, the first carrier not
// yet noted at all is taken. A carrier naming another character is never reused.
std::optional<std::uint16_t> EmbeddedFont::note_carrier(char32_t c) {
    char utf8[4];
    // name views the local buffer; emplace copies it into the map as a std::string.
    const std::string_view name = quenlark_text::encode_utf8(c, utf8);
    // A carrier that already carries c, else the first that carries nothing yet.
    const std::vector<std::uint16_t> carriers = characters().carriers_of(c);
    for (const std::uint16_t glyph : carriers) {
        const auto it = glyphs_.find(glyph);
        if (it != glyphs_.end() && it->second == name) return glyph;
    }
    for (const std::uint16_t glyph : carriers) {
        if (glyphs_.count(glyph) == 0) {
            glyphs_.emplace(glyph, name);
            return glyph;
        }
    }
    return std::nullopt;
}

void EmbeddedFont::write(ObjectStore& store) const {
    const auto face = quenlark_text::open_or_throw(font_);
    const HbPtr<hb_blob_t> subset = subset_program(face.hb(), glyphs_);
    // When the subsetter refuses the face, the whole face is embedded; a font program is read at its first
    // face, so a face of a collection goes rebuilt on its own.
    quenlark_core::SharedBytes whole;
    std::string_view program_bytes;
    // program_bytes views either the subset blob or whole, and both are held until write returns,
    // after the file stream is stored.
    if (subset) {
        unsigned int len = 0;
        const char* data = hb_blob_get_data(subset.get(), &len);
        program_bytes = {data, len};
    } else {
        whole = quenlark_text::single_face_file(font_);
        program_bytes = {reinterpret_cast<const char*>(whole->data()), whole->size()};
    }
    // CFF is judged on the embedded program, not the source face, so the subtypes and file keys
    // below match the bytes stored.
    const bool cff = is_cff_program(program_bytes);

    // The tag before the name marks a subset; a whole face goes by its own name.
    const std::string base = (subset ? subset_tag(glyphs_, id_) + "+" : std::string()) + postscript_name(face.hb());
    // With the scale equal to units per em, advances are read in font units, and widths_array then
    // maps them to 1000 per em.
    HbPtr<hb_font_t> hb_font(hb_font_create(face.hb()));
    hb_font_set_scale(hb_font.get(), face.units_per_em(), face.units_per_em());
    const FaceFigures fig = face_figures(face);

    // These are numbers for the four descendant objects. id_ must already have been reserved,
    // since put throws for a number that was not reserved.
    const ObjectId cid_font = store.reserve();
    const ObjectId descriptor = store.reserve();
    const ObjectId file = store.reserve();
    const ObjectId to_unicode = store.reserve();

    std::string type0 = "<< /Type /Font /Subtype /Type0 /BaseFont ";
    append_name(type0, base);
    type0 += " /Encoding /Identity-H /DescendantFonts [";
    append_ref(type0, cid_font);
    type0 += " ] /ToUnicode";
    append_ref(type0, to_unicode);
    type0 += " >>";
    store.put(id_, std::move(type0));

    // CFF outlines go in a CIDFontType0. TrueType outlines go in a CIDFontType2, the only subtype
    // here given a CIDToGIDMap, and it is the identity because CIDs are the retained glyph ids.
    std::string cid = cff ? "<< /Type /Font /Subtype /CIDFontType0 /BaseFont " : "<< /Type /Font /Subtype /CIDFontType2 /BaseFont ";
    append_name(cid, base);
    cid += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor";
    append_ref(cid, descriptor);
    // DW 0 gives width 0 to any CID missing from W; every noted glyph appears in W.
    cid += " /DW 0 /W " + widths_array(hb_font.get(), face.units_per_em(), glyphs_);
    if (!cff) cid += " /CIDToGIDMap /Identity";
    cid += " >>";
    store.put(cid_font, std::move(cid));

    std::string desc = "<< /Type /FontDescriptor /FontName ";
    append_name(desc, base);
    // Flags 4 marks the font as symbolic. CapHeight reuses the ascent and StemV is a fixed 80, as
    // neither is read from the face.
    desc += " /Flags 4 /FontBBox [";
    for (const float v : fig.bbox) append_operand(desc, v);
    desc += " ] /ItalicAngle";
    append_operand(desc, fig.italic_angle);
    desc += " /Ascent";
    append_operand(desc, fig.ascent);
    desc += " /Descent";
    append_operand(desc, fig.descent);
    desc += " /CapHeight";
    append_operand(desc, fig.ascent);
    desc += " /StemV 80 ";
    desc += cff ? "/FontFile3" : "/FontFile2";
    append_ref(desc, file);
    desc += " >>";
    store.put(descriptor, std::move(desc));

    // A CFF program goes in FontFile3 with Subtype OpenType. A TrueType program goes in FontFile2,
    // whose Length1 is the uncompressed size, while the stream's Length counts the compressed
    // bytes.
    if (cff) {
        store.put_stream(file, " /Subtype /OpenType", program_bytes, true);
    } else {
        store.put_stream(file, " /Length1 " + std::to_string(program_bytes.size()), program_bytes, true);
    }
    store.put_stream(to_unicode, "", to_unicode_cmap(glyphs_), true);
}

}  // namespace quenlark::pdf

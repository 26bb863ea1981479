#include "text/standalone_face.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "text/hb_ptr.h"
#include "text/ot_face.h"

namespace quenlark_text {

namespace {

bool is_font_collection(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f';
}

std::vector<hb_tag_t> table_tags(hb_face_t* face) {
    std::vector<hb_tag_t> tags;
    hb_tag_t chunk[64];
    for (unsigned int start = 0;;) {
        unsigned int count = 64;
        hb_face_get_table_tags(face, start, &count, chunk);
        tags.insert(tags.end(), chunk, chunk + count);
        if (count < 64) return tags;
        start += count;
    }
}

// The face's tables written out as a font file of their own, or nothing when the face has no tables or its
// tables together are longer than the whole file: tables that overlap one another (a damaged directory)
// would be copied once for every record that names them.
std::optional<quenlark_core::Bytes> rebuilt_face(const quenlark_core::FontData& font) {
    const auto face = OtFace::open(font);
    if (!face) return std::nullopt;
    const std::vector<hb_tag_t> tags = table_tags(face->hb());
    if (tags.empty()) return std::nullopt;

    HbPtr<hb_face_t> builder(hb_face_builder_create());
    std::uint64_t total = 0;
    for (const hb_tag_t tag : tags) {
        // HarfBuzz reserves this tag as its own "no value": the builder refuses it, and no reader can look
        // a table up under it, so such a record is left out.
        if (tag == HB_TAG(0xFF, 0xFF, 0xFF, 0xFF)) continue;
        HbPtr<hb_blob_t> table(hb_face_reference_table(face->hb(), tag));
        total += hb_blob_get_length(table.get());
        if (total > font.data->size()) return std::nullopt;
        if (!hb_face_builder_add_table(builder.get(), tag, table.get())) throw std::bad_alloc();
    }
    HbPtr<hb_blob_t> built(hb_face_reference_blob(builder.get()));
    unsigned int len = 0;
    const char* data = hb_blob_get_data(built.get(), &len);
    if (!data || len == 0) throw std::bad_alloc();
    return quenlark_core::Bytes(reinterpret_cast<const std::uint8_t*>(data),
                                reinterpret_cast<const std::uint8_t*>(data) + len);
}

}  // namespace

quenlark_core::SharedBytes single_face_file(const quenlark_core::FontData& font) {
    if (!font.data || (font.index == 0 && !is_font_collection(*font.data))) return font.data;
    if (auto face = rebuilt_face(font)) return std::make_shared<const quenlark_core::Bytes>(std::move(*face));
    return font.data;
}

}  // namespace quenlark_text

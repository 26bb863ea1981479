#include "text/standalone_face.h"

#include <hb.h>

#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace quenlark_text {

namespace {

struct HbDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
template <class T>
using HbPtr = std::unique_ptr<T, HbDeleter>;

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

}  // namespace

bool is_font_collection(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' && bytes[3] == 'f';
}

std::optional<quenlark_core::Bytes> standalone_face(const quenlark_core::FontData& font) {
    if (!font.data || font.data->size() > std::numeric_limits<unsigned int>::max()) return std::nullopt;
    HbPtr<hb_blob_t> blob(hb_blob_create_or_fail(reinterpret_cast<const char*>(font.data->data()),
                                                 static_cast<unsigned int>(font.data->size()),
                                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    if (!blob || font.index >= hb_face_count(blob.get())) return std::nullopt;
    HbPtr<hb_face_t> face(hb_face_create(blob.get(), font.index));
    const std::vector<hb_tag_t> tags = table_tags(face.get());
    if (tags.empty()) return std::nullopt;

    HbPtr<hb_face_t> builder(hb_face_builder_create());
    for (const hb_tag_t tag : tags) {
        HbPtr<hb_blob_t> table(hb_face_reference_table(face.get(), tag));
        if (!hb_face_builder_add_table(builder.get(), tag, table.get())) throw std::bad_alloc();
    }
    HbPtr<hb_blob_t> built(hb_face_reference_blob(builder.get()));
    unsigned int len = 0;
    const char* data = hb_blob_get_data(built.get(), &len);
    if (!data || len == 0) throw std::bad_alloc();
    return quenlark_core::Bytes(reinterpret_cast<const std::uint8_t*>(data),
                                reinterpret_cast<const std::uint8_t*>(data) + len);
}

}  // namespace quenlark_text

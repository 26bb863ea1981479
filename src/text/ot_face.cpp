/*
 * Opens one face of caller-owned font bytes without copying them: the bytes are wrapped read-only
 * in a HarfBuzz blob, the face index is checked against the blob's face count, and the face is
 * accepted only when head, hhea and maxp pass usable_units_per_em. An OtFace owns its blob and
 * face and releases both, while each TableBlob holds a reference to one table for as long as its
 * view is read.
 */
#include "text/ot_face.h"

#include <limits>
#include <utility>

#include "common/errors.h"
#include "text/tables.h"

namespace quenlark_text {

namespace {

hb_blob_t* borrow_blob(std::span<const std::uint8_t> bytes) {
    // The blob length parameter is unsigned int, so larger spans are refused rather than
    // truncated.
    if (bytes.size() > std::numeric_limits<unsigned int>::max()) return nullptr;
    return hb_blob_create_or_fail(reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<unsigned int>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
}

// A face is usable when its header names it in the file and it has the tables every consumer reads
// unconditionally: head (with a sane units-per-em), hhea and maxp.
std::optional<std::uint16_t> usable_units_per_em(hb_face_t* face) {
    const auto head = read_head(TableBlob(face, HB_TAG('h', 'e', 'a', 'd')).reader());
    // Only 16 to 16384 is accepted, so the scale size / units_per_em stays finite for every opened
    // face.
    if (!head || head->units_per_em < 16 || head->units_per_em > 16384) return std::nullopt;
    if (!read_hhea(TableBlob(face, HB_TAG('h', 'h', 'e', 'a')).reader())) return std::nullopt;
    // The maxp table is only checked for length here; its fields are not read.
    if (!TableBlob(face, HB_TAG('m', 'a', 'x', 'p')).reader().holds(0, 6)) return std::nullopt;
    return head->units_per_em;
}

}  // namespace

TableBlob::TableBlob(hb_face_t* face, hb_tag_t tag) : blob_(hb_face_reference_table(face, tag)) {
    unsigned int len = 0;
    const char* data = hb_blob_get_data(blob_, &len);
    // A missing or zero-length table leaves bytes_ empty, which present() reports as absent.
    if (data && len) bytes_ = {reinterpret_cast<const std::uint8_t*>(data), len};
}

TableBlob::~TableBlob() { hb_blob_destroy(blob_); }

std::optional<OtFace> OtFace::open(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    hb_blob_t* blob = borrow_blob(bytes);
    if (!blob) return std::nullopt;
    // HarfBuzz would still build an empty face for an index out of range, so it is refused here.
    if (index >= hb_face_count(blob)) {
        hb_blob_destroy(blob);
        return std::nullopt;
    }
    hb_face_t* face = hb_face_create(blob, index);
    const auto upem = usable_units_per_em(face);
    if (!upem) {
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        return std::nullopt;
    }
    return OtFace(blob, face, *upem);
}

std::optional<OtFace> OtFace::open(const quenlark_core::FontData& font) {
    if (!font.data) return std::nullopt;
    return open(std::span<const std::uint8_t>(*font.data), font.index);
}

// The source is left with null handles so that its destructor frees nothing twice.
OtFace::OtFace(OtFace&& o) noexcept
    : blob_(std::exchange(o.blob_, nullptr)), face_(std::exchange(o.face_, nullptr)), upem_(o.upem_) {}

OtFace::~OtFace() {
    if (face_) hb_face_destroy(face_);
    if (blob_) hb_blob_destroy(blob_);
}

bool is_valid_face(std::span<const std::uint8_t> bytes, std::uint32_t index) {
    return OtFace::open(bytes, index).has_value();
}

std::uint32_t face_count(std::span<const std::uint8_t> bytes) {
    hb_blob_t* blob = borrow_blob(bytes);
    if (!blob) return 0;
    const unsigned int n = hb_face_count(blob);
    hb_blob_destroy(blob);
    return n;
}

OtFace open_or_throw(const quenlark_core::FontData& font) {
    auto face = OtFace::open(font);
    if (!face) throw quenlark::InternalError("invalid font data");
    return std::move(*face);
}

}  // namespace quenlark_text

// A parsed face over shared font bytes, with the one validity check that every place opening font bytes
// uses. HarfBuzz builds a face from any bytes (an empty one when they are not a font), so parseability is
// decided here, before any HarfBuzz call relies on the face.
#pragma once

#include <hb.h>

#include <cstdint>
#include <optional>
#include <span>

#include "core/scene.h"
#include "text/be_reader.h"

namespace quenlark_text {

// One referenced table of a face; the view stays valid while this object lives.
class TableBlob {
public:
    TableBlob(hb_face_t* face, hb_tag_t tag);
    TableBlob(const TableBlob&) = delete;
    TableBlob& operator=(const TableBlob&) = delete;
    ~TableBlob();
    BeReader reader() const { return BeReader{bytes_}; }
    bool present() const { return !bytes_.empty(); }

private:
    hb_blob_t* blob_;
    std::span<const std::uint8_t> bytes_;
};

class OtFace {
public:
    // The face at `index` of the bytes, or nullopt when they do not hold a usable face there. The bytes are
    // not copied: they must outlive the face.
    static std::optional<OtFace> open(std::span<const std::uint8_t> bytes, std::uint32_t index);
    static std::optional<OtFace> open(const quenlark_core::FontData& font);

    OtFace(OtFace&& o) noexcept;
    OtFace& operator=(OtFace&&) = delete;
    OtFace(const OtFace&) = delete;
    ~OtFace();

    hb_face_t* hb() const { return face_; }
    std::uint16_t units_per_em() const { return upem_; }
    TableBlob table(hb_tag_t tag) const { return TableBlob(face_, tag); }

private:
    OtFace(hb_blob_t* blob, hb_face_t* face, std::uint16_t upem) : blob_(blob), face_(face), upem_(upem) {}
    hb_blob_t* blob_;
    hb_face_t* face_;
    std::uint16_t upem_;
};

// The validity check on its own: true when open() would succeed.
bool is_valid_face(std::span<const std::uint8_t> bytes, std::uint32_t index);

// Number of faces in a font file or collection (0 when the bytes are not a font file).
std::uint32_t face_count(std::span<const std::uint8_t> bytes);

// OtFace::open or the internal error "invalid font data".
OtFace open_or_throw(const quenlark_core::FontData& font);

}  // namespace quenlark_text

// One face of a font file as a font file of its own. A collection holds several faces over shared tables;
// readers that take a plain font file (browsers loading a web font, PDF font programs) read its first face
// only, so a face at another index has to travel rebuilt from its own tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/scene.h"

namespace quenlark_text {

// True when the bytes start with the header of a font collection.
bool is_font_collection(std::span<const std::uint8_t> bytes);

// The face at font.index rebuilt as a plain font file holding every table of that face, or nullopt when the
// bytes hold no face there or the face has no tables. The face is not otherwise checked.
std::optional<quenlark_core::Bytes> standalone_face(const quenlark_core::FontData& font);

}  // namespace quenlark_text

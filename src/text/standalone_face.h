// One face of a font file as a font file of its own. A collection holds several faces over shared tables;
// readers that take a plain font file (browsers loading a web font, PDF font programs) read its first face
// only, so a face of a collection has to travel rebuilt from its own tables.
#pragma once

#include "core/scene.h"

namespace quenlark_text {

// The bytes of a plain font file holding the face of `font`: the file itself when it is not a collection
// and the face is its first; otherwise the face rebuilt from its own tables, or, when it cannot be rebuilt
// (no such face, or tables that overlap one another), the file itself.
quenlark_core::SharedBytes single_face_file(const quenlark_core::FontData& font);

}  // namespace quenlark_text

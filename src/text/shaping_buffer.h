// The HarfBuzz buffer that text is shaped in. One place sets it up, so that glyphs shaped elsewhere (a
// character alone, as the PDF writer asks what it becomes) come out as they do in text.
#pragma once

#include <hb.h>

#include <string_view>

#include "text/hb_ptr.h"

namespace quenlark_text {

// A buffer holding `text`, each character's cluster its byte offset, in the given direction and script (those
// left invalid are guessed from the text). No language is set: the guess would take the process locale's,
// and shaping must not depend on where it runs. Joiners, variation selectors and bidi controls still steer
// shaping but leave no glyph behind. Throws std::bad_alloc, or the internal error "text too long to shape".
HbPtr<hb_buffer_t> shaping_buffer(std::string_view text, hb_direction_t direction = HB_DIRECTION_INVALID,
                                  hb_script_t script = HB_SCRIPT_INVALID);

// The same set-up in a buffer that already exists (emptied first), so that shaping many labels reuses one.
void fill_shaping_buffer(hb_buffer_t* buf, std::string_view text, hb_direction_t direction, hb_script_t script);

}  // namespace quenlark_text

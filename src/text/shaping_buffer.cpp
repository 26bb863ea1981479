/*
 * Builds the HarfBuzz buffer that text is shaped in, either fresh or by refilling an existing one,
 * so every caller gets the same direction, script, language and flag settings.
 */
#include "text/shaping_buffer.h"

#include <climits>
#include <new>

#include "common/errors.h"

namespace quenlark_text {

void fill_shaping_buffer(hb_buffer_t* buf, std::string_view text, hb_direction_t direction, hb_script_t script) {
    // HarfBuzz takes lengths as int, so longer text is refused before the cast below.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw quenlark::InternalError("text too long to shape");
    hb_buffer_clear_contents(buf);
    const int len = static_cast<int>(text.size());
    hb_buffer_add_utf8(buf, text.data(), len, 0, len);
    if (!hb_buffer_allocation_successful(buf)) throw std::bad_alloc();
    hb_buffer_set_direction(buf, direction);
    hb_buffer_set_script(buf, script);
    hb_buffer_guess_segment_properties(buf);
    // This is set after the guess because guessing fills in a language, and the buffer must end
    // with none.
    hb_buffer_set_language(buf, HB_LANGUAGE_INVALID);
    hb_buffer_set_flags(buf, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
}

HbPtr<hb_buffer_t> shaping_buffer(std::string_view text, hb_direction_t direction, hb_script_t script) {
    HbPtr<hb_buffer_t> buf(hb_buffer_create());
    fill_shaping_buffer(buf.get(), text, direction, script);
    return buf;
}

}  // namespace quenlark_text

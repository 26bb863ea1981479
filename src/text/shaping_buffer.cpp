#include "text/shaping_buffer.h"

#include <climits>
#include <new>

#include "common/errors.h"

namespace quenlark_text {

HbPtr<hb_buffer_t> shaping_buffer(std::string_view text, hb_direction_t direction, hb_script_t script) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw quenlark::InternalError("text too long to shape");
    HbPtr<hb_buffer_t> buf(hb_buffer_create());
    const int len = static_cast<int>(text.size());
    hb_buffer_add_utf8(buf.get(), text.data(), len, 0, len);
    if (!hb_buffer_allocation_successful(buf.get())) throw std::bad_alloc();
    hb_buffer_set_direction(buf.get(), direction);
    hb_buffer_set_script(buf.get(), script);
    hb_buffer_guess_segment_properties(buf.get());
    hb_buffer_set_language(buf.get(), HB_LANGUAGE_INVALID);
    hb_buffer_set_flags(buf.get(), HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    return buf;
}

}  // namespace quenlark_text

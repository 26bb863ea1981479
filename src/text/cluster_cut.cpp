#include "text/cluster_cut.h"

#include <hb.h>

#include "text/utf8.h"

namespace quenlark_text {

bool continues_cluster(char32_t c) {
    // Combining marks start at U+0300; below it only the soft hyphen draws nothing. Labels are mostly such
    // characters, and asking HarfBuzz costs a call through its table.
    if (c < 0x300) return c == 0xAD;
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
            return true;
        default:
            return is_default_ignorable(c);
    }
}

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;

// Characters the shaper joins to the cluster before them though they could begin one of their own.
bool joined_by_shaper(char32_t c) { return (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0xFF9E || c == 0xFF9F; }

}  // namespace

std::size_t shaping_call_end(std::string_view text, std::size_t from) {
    std::size_t run = 0;  // characters continuing a cluster just before `at`, in this call
    char32_t before = 0;
    for (std::size_t at = from; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const Utf8Char ch = byte < 0x80 ? Utf8Char{byte, at, 1} : decode_utf8_at(text, at);
        if (!(before == kZeroWidthJoiner || continues_cluster(ch.c) || joined_by_shaper(ch.c))) {
            run = 0;
        } else if (++run > kMaxContinuingRun) {
            return at;
        }
        before = ch.c;
        at += ch.length;
    }
    return text.size();
}

}  // namespace quenlark_text

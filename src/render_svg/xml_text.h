// Character data of the document's text elements.
#pragma once

#include <string>
#include <string_view>

namespace quenlark::svg {

// UTF-8 text as XML character data: '"', '&', '<' and '>' become entity references; characters that XML 1.0
// cannot carry at all (most C0 controls, U+FFFE, U+FFFF) and malformed UTF-8 become U+FFFD, one replacement
// per character, so the document stays well-formed and characters keep their positions.
void append_escaped_text(std::string& out, std::string_view text);

}  // namespace quenlark::svg

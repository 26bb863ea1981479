// Names quoted for messages.
#pragma once

#include <string>
#include <string_view>

namespace quenlark_text {

// A name as a double-quoted literal with backslash escapes; controls and invisible characters as \u{..}.
std::string quoted_literal(std::string_view s);

}  // namespace quenlark_text

// Base64 with the standard alphabet and "=" padding, no line breaks: the payload of data URLs.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quenlark::svg {

void append_base64(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace quenlark::svg

// zlib-format (FlateDecode) compression of stream data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quenlark::pdf {

// The data compressed at level 6 with the zlib header and Adler-32 trailer. Inputs of any 64-bit size are
// fed in pieces zlib can address.
std::string flate_compress(std::span<const std::uint8_t> data);
std::string flate_compress(std::string_view data);

}  // namespace quenlark::pdf

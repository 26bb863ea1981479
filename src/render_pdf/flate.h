// zlib-format (FlateDecode) compression of stream data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quenlark::pdf {

// The data compressed at level 3 with the zlib header and Adler-32 trailer: content streams of long data
// lines are large and repetitive, and higher levels cost several times the time for a few percent of size.
// Inputs of any 64-bit size are fed in pieces zlib can address.
std::string flate_compress(std::span<const std::uint8_t> data);
std::string flate_compress(std::string_view data);

}  // namespace quenlark::pdf

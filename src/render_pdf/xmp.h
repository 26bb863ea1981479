// The XMP metadata packet of a document.
#pragma once

#include <string>
#include <string_view>

#include "render_pdf/pdf_types.h"

namespace quenlark::pdf {

// Text escaped for XML character data and attribute values; characters XML 1.0 cannot hold are dropped.
std::string xml_escape(std::string_view utf8);

// A complete packet (with its xpacket processing instructions) holding the set fields.
std::string xmp_packet(const Metadata& metadata);

}  // namespace quenlark::pdf

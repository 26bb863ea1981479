/*
 * Spells the writer's numbers and colours: three fixed decimals, hex channels, and alpha as an
 * opacity.
 */
#include "render_svg/svg_format.h"

#include "common/format_number.h"

namespace quenlark::svg {

void append_f3(std::string& out, double v) { append_fixed(out, v, 3); }

void append_color(std::string& out, quenlark_core::Color c) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '#';
    for (const std::uint8_t v : {c.r, c.g, c.b}) {
        // The high nibble comes first, so a channel of 200 (0xc8) writes "c8".
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
}

void append_opacity(std::string& out, quenlark_core::Color c) { append_f3(out, static_cast<double>(c.a) / 255.0); }

}  // namespace quenlark::svg

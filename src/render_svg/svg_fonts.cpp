#include "render_svg/svg_fonts.h"

#include "render_svg/base64.h"

namespace quenlark::svg {

namespace {

void append_font_face(std::string& style, const std::string& family, const quenlark_core::Bytes* bytes) {
    style += "@font-face{font-family:'";
    style += family;
    style += "';src:url(data:font/ttf;base64,";
    if (bytes) append_base64(style, *bytes);
    style += ") format('truetype');}\n";
}

void add_font(const quenlark_core::FontData& font, FontTable& table, std::string& style) {
    if (family_of(table, font)) return;
    const quenlark_core::Bytes* id = font.data.get();
    table.emplace_back(id, "QuenlarkFont" + std::to_string(table.size()));
    append_font_face(style, table.back().second, id);
}

}  // namespace

const std::string* family_of(const FontTable& table, const quenlark_core::FontData& font) {
    for (const auto& [id, family] : table)
        if (id == font.data.get()) return &family;
    return nullptr;
}

void collect_fonts(std::span<const quenlark_core::Node> nodes, FontTable& table, std::string& style) {
    for (const auto& node : nodes) {
        if (const auto* text = std::get_if<quenlark_core::TextNode>(&node.value)) {
            for (const auto& run : text->runs) add_font(run.font, table, style);
        } else if (const auto* group = std::get_if<quenlark_core::Group>(&node.value)) {
            collect_fonts(group->children, table, style);
        }
    }
}

}  // namespace quenlark::svg

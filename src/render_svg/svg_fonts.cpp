/*
 * Gathers the distinct font faces of a node tree and writes one @font-face rule for each into the
 * style text. collect_fonts descends into groups and hands every text run's font to add_font,
 * which skips any face that family_of already finds. A face is identified by the address of its
 * byte buffer plus its face index, so equal bytes held in two separate buffers make two families.
 * The writer later looks up each run's family in this same table.
 */
#include "render_svg/svg_fonts.h"

#include "render_svg/base64.h"
#include "text/standalone_face.h"

namespace quenlark::svg {

namespace {

// A browser loads the face from a plain font file: a face of a collection travels rebuilt on its own.
void append_font_file(std::string& style, const quenlark_core::FontData& font) {
    if (const quenlark_core::SharedBytes file = quenlark_text::single_face_file(font)) append_base64(style, *file);
}

void append_font_face(std::string& style, const std::string& family, const quenlark_core::FontData& font) {
    style += "@font-face{font-family:'";
    style += family;
    style += "';src:url(data:font/ttf;base64,";
    append_font_file(style, font);
    style += ") format('truetype');}\n";
}

void add_font(const quenlark_core::FontData& font, FontTable& table, std::string& style) {
    if (family_of(table, font)) return;
    // The suffix is the table size before the push, so the first face becomes QuenlarkFont0 and
    // the third becomes QuenlarkFont2.
    table.push_back({font.data.get(), font.index, "QuenlarkFont" + std::to_string(table.size())});
    append_font_face(style, table.back().name, font);
}

}  // namespace

const std::string* family_of(const FontTable& table, const quenlark_core::FontData& font) {
    for (const auto& family : table)
        if (family.bytes == font.data.get() && family.index == font.index) return &family.name;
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

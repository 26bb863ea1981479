/*
 * Assembles a complete SVG document from a scene. collect_fonts first fills a font table and a
 * style sheet. A writer built on that table then renders every node, keeping definitions and body
 * apart. Finally the XML head, an optional defs block, the body and the closing tag are joined in
 * document order.
 */
#include "common/format_number.h"
#include "render_svg/svg_writer.h"

namespace quenlark::svg {

namespace {

void append_head(std::string& out, const quenlark_core::Scene& scene) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Width and height are given in points while the viewBox uses the same numbers without units,
    // so one scene unit maps to one point.
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
    append_shortest(out, scene.width);
    out += "pt\" height=\"";
    append_shortest(out, scene.height);
    out += "pt\" viewBox=\"0 0 ";
    append_shortest(out, scene.width);
    out += ' ';
    append_shortest(out, scene.height);
    out += "\">\n";
}

void append_defs(std::string& out, const std::string& style, const std::string& definitions) {
    // A scene with neither style nor definitions gets no defs element at all.
    if (style.empty() && definitions.empty()) return;
    out += "<defs>";
    if (!style.empty()) {
        out += "<style>\n";
        out += style;
        out += "</style>";
    }
    out += definitions;
    out += "</defs>\n";
}

}  // namespace

std::string scene_to_svg(const quenlark_core::Scene& scene, double dpi) {
    FontTable fonts;
    std::string style;
    // This must run before the writer is constructed, since the writer takes the filled table.
    collect_fonts(scene.nodes, fonts, style);
    SvgWriter writer(fonts, dpi);
    for (const auto& node : scene.nodes) writer.render_node(node);

    std::string out;
    // Reserves space for the three built parts plus slack for the fixed head and closing text.
    out.reserve(style.size() + writer.definitions().size() + writer.body().size() + 512);
    append_head(out, scene);
    append_defs(out, style, writer.definitions());
    out += writer.body();
    out += "</svg>\n";
    return out;
}

}  // namespace quenlark::svg

/*
 * Builds scene trees. SceneBuilder keeps the root node list and a stack of open groups; each new
 * node goes into the innermost open group, and closing a group moves it, children included, into
 * its parent or the root. The free functions turn drawing-call arguments into strokes and into
 * path, image and group nodes. A group's contents reach scene() only once end_group has closed it;
 * groups left open stay on the stack.
 */
#include "data/scene_builder.h"

#include <cstring>
#include <string>

#include "common/errors.h"
#include "common/numeric.h"
#include "core/geometry.h"

namespace quenlark::data {

void SceneBuilder::push_node(Node node) {
    if (stack_.empty())
        scene_.nodes.push_back(std::move(node));
    else
        stack_.back().children.push_back(std::move(node));
}

void SceneBuilder::begin_group(Group group) {
    // The check comes before the push, so a refused group leaves the stack unchanged.
    if (stack_.size() >= kMaxOpenGroups)
        throw quenlark::ValueError("too many nested groups: at most " + std::to_string(kMaxOpenGroups) +
                                   " may be open at once");
    stack_.push_back(std::move(group));
}

void SceneBuilder::end_group() {
    // An end_group with no matching begin_group is ignored.
    if (stack_.empty()) return;
    // The group is moved out and popped before push_node runs, so it lands in its parent rather
    // than inside itself.
    Group g = std::move(stack_.back());
    stack_.pop_back();
    push_node(Node{std::move(g)});
}

Stroke make_stroke(double width, Color color, const std::optional<std::vector<float>>& dash, std::string_view cap,
                   std::string_view join) {
    Stroke s;
    s.width = width;
    s.color = color;
    // An empty or single-entry dash list leaves s.dash as a default Stroke has it.
    if (dash && dash->size() >= 2) s.dash = *dash;
    s.cap = line_cap_from_name(cap);
    s.join = line_join_from_name(join);
    return s;
}

PathNode make_path_node(std::span<const Point> points, const PathStyle& style) {
    PathNode node;
    append_polyline(node.path, points);
    // An empty path is never closed.
    if (!points.empty() && style.close) node.path.close();
    if (style.stroke_color)
        node.stroke = make_stroke(style.stroke_width, *style.stroke_color, style.dash, style.cap, style.join);
    node.fill = style.fill_color;
    // Any fill_rule other than exactly "evenodd" means nonzero.
    node.evenodd = style.fill_rule == "evenodd";
    return node;
}

ImageNode make_image_node(ByteBuffer rgba, std::uint32_t width, std::uint32_t height, double x, double y, double w,
                          double h, bool flip_x, bool flip_y) {
    // n is empty when width * height * 4 overflows; in that case, or when the buffer is short, the
    // bytes are stored unflipped.
    const auto n = checked_mul(width, height, 4);
    if ((flip_x || flip_y) && n && rgba.size() >= *n) {
        ByteBuffer out(*n);  // every row is written below
        const std::size_t row_bytes = std::size_t{width} * 4;
        // Without pixels there is nothing to move, and no buffer to move it through.
        for (std::uint32_t i = 0; *n > 0 && i < height; ++i) {
            // flip_y reads rows from the bottom: with height 3, output row 0 comes from source row
            // 2.
            const std::uint32_t src_row = flip_y ? height - 1 - i : i;
            const std::uint8_t* src = rgba.data() + src_row * row_bytes;
            std::uint8_t* dst = out.data() + i * row_bytes;
            if (!flip_x) {
                std::memcpy(dst, src, row_bytes);
            } else {
                // Pixels are copied in reverse order four bytes at a time, so the channel order
                // within each pixel is kept: with width 3, output pixel 0 comes from source pixel
                // 2.
                for (std::uint32_t j = 0; j < width; ++j) std::memcpy(dst + 4 * j, src + 4 * (width - 1 - j), 4);
            }
        }
        // out holds exactly n bytes, so any bytes past width*height*4 in the input are dropped.
        rgba = std::move(out);
    }
    return place_image(ImageData{std::make_shared<const ByteBuffer>(std::move(rgba)), width, height, std::nullopt}, x,
                       y, w, h);
}

ImageNode place_image(ImageData image, double x, double y, double w, double h) {
    ImageNode node;
    const NormalisedSpan sx = normalise_span(x, w);
    const NormalisedSpan sy = normalise_span(y, h);
    node.x0 = sx.lo;
    node.x1 = sx.hi;
    node.y0 = sy.lo;
    node.y1 = sy.hi;
    node.image = std::move(image);
    return node;
}

Group make_group(const Affine& matrix, const std::optional<std::array<double, 4>>& clip_rect, float opacity,
                 const std::optional<std::array<double, 3>>& clip_circle) {
    Group g;
    g.transform = matrix;
    g.opacity = opacity;
    if (clip_circle) {
        const auto [cx, cy, r] = *clip_circle;
        // The circle is flattened with a 0.05 tolerance, and clip_rect is ignored whenever a
        // circle is given.
        g.clip = ClipPath{circle_path(cx, cy, r, 0.05), false};
    } else if (clip_rect) {
        const auto [x, y, w, h] = *clip_rect;
        // The rectangle runs from (x, y) through +w and then +h; with a negative w or h it still
        // closes, only traced the other way.
        BezierPath p;
        p.move_to({x, y});
        p.line_to({x + w, y});
        p.line_to({x + w, y + h});
        p.line_to({x, y + h});
        p.close();
        g.clip = ClipPath{std::move(p), false};
    }
    return g;
}

}  // namespace quenlark::data

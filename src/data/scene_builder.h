// The scene a Python Scene fills: the core scene plus the stack of open groups, and the bodies of the
// basic drawing calls. Pure C++, so the node trees can be checked without Python.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace quenlark::data {

using namespace quenlark_core;

class SceneBuilder {
public:
    SceneBuilder(double width, double height) {
        scene_.width = width;
        scene_.height = height;
    }

    const quenlark_core::Scene& scene() const { return scene_; }
    const std::vector<Group>& open_groups() const { return stack_; }

    // Groups open at once. Every walk of the tree (renderers, writers, the destructor) recurses once per
    // level, so an unbounded nesting would overflow the stack; no figure comes near this.
    static constexpr std::size_t kMaxOpenGroups = 1024;

    // Appends to the innermost open group, else to the root list.
    void push_node(Node node);
    // Opens a group; refuses (ValueError, nothing changed) a group beyond kMaxOpenGroups.
    void begin_group(Group group);
    // Pops the innermost open group into its parent; does nothing when none is open.
    void end_group();

private:
    quenlark_core::Scene scene_;
    std::vector<Group> stack_;
};

struct PathStyle {
    std::optional<Color> stroke_color;
    double stroke_width = 1.0;
    std::optional<Color> fill_color;
    bool close = false;
    std::optional<std::vector<float>> dash;
    std::string_view cap = "butt";
    std::string_view join = "round";
    std::string_view fill_rule = "nonzero";
};

// The stroke of a drawing call: dash kept only with at least two entries, cap and join from their names.
Stroke make_stroke(double width, Color color, const std::optional<std::vector<float>>& dash, std::string_view cap,
                   std::string_view join);

// add_path: MoveTo the first point, LineTo the rest, ClosePath when asked (ignored for no points).
PathNode make_path_node(std::span<const Point> points, const PathStyle& style);

// add_image: flips applied when asked and the buffer holds at least width*height*4 bytes; otherwise the
// bytes are stored as given (consumers guard against short buffers).
ImageNode make_image_node(ByteBuffer rgba, std::uint32_t width, std::uint32_t height, double x, double y, double w,
                          double h, bool flip_x, bool flip_y);

// An image node drawn into the rectangle from corner (x, y) with extent (w, h), normalised per axis.
ImageNode place_image(ImageData image, double x, double y, double w, double h);

// begin_group: the circle clip wins over the rectangle; no clip when neither is given.
Group make_group(const Affine& matrix, const std::optional<std::array<double, 4>>& clip_rect, float opacity,
                 const std::optional<std::array<double, 3>>& clip_circle);

}  // namespace quenlark::data

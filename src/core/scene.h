// The retained scene: plain value types built by the drawing calls and read by every renderer.
// Bulk buffers (font bytes, pixels, fields, lookup tables) are shared, immutable and atomically counted;
// fonts are told apart by the identity of their byte buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quenlark_core {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;
using SharedFloats = std::shared_ptr<const std::vector<float>>;

struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color&) const = default;
};

enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

// Exact, case-sensitive names: "round"/"square" else Butt; "miter"/"bevel" else Round.
LineCap line_cap_from_name(std::string_view name);
LineJoin line_join_from_name(std::string_view name);

enum class PathVerb : std::uint32_t { MoveTo = 0, LineTo = 1, QuadTo = 2, CurveTo = 3, ClosePath = 4 };

struct PathElement {
    PathVerb verb = PathVerb::MoveTo;
    std::array<Point, 3> pts{};  // MoveTo/LineTo use pts[0]; QuadTo pts[0..1]; CurveTo pts[0..2]
    bool operator==(const PathElement&) const = default;
};

struct BezierPath {
    std::vector<PathElement> elements;

    void move_to(Point p) { elements.push_back({PathVerb::MoveTo, {p, {}, {}}}); }
    void line_to(Point p) { elements.push_back({PathVerb::LineTo, {p, {}, {}}}); }
    void quad_to(Point c, Point p) { elements.push_back({PathVerb::QuadTo, {c, p, {}}}); }
    void curve_to(Point c1, Point c2, Point p) { elements.push_back({PathVerb::CurveTo, {c1, c2, p}}); }
    void close() { elements.push_back({PathVerb::ClosePath, {}}); }
    bool empty() const { return elements.empty(); }
    bool operator==(const BezierPath&) const = default;
};

struct Stroke {
    double width = 1.0;
    std::optional<std::vector<float>> dash;  // kept only with at least two entries
    Color color;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Round;
};

struct FontData {
    SharedBytes data;        // the whole font file
    std::uint32_t index = 0;  // face index within a collection
    // Same font exactly when the same byte buffer is shared.
    bool same_font(const FontData& o) const { return data.get() == o.data.get() && index == o.index; }
};

struct PositionedGlyph {
    float x = 0.0f;  // origin offset from the text node's origin, points
    float y = 0.0f;  // y down: a raised mark has a negative y
    float advance = 0.0f;
    std::uint32_t cluster = 0;  // byte offset in the run's text
    std::uint16_t glyph_id = 0;
};

struct GlyphRun {
    std::vector<PositionedGlyph> glyphs;
    std::string text;
    FontData font;
    float size = 0.0f;
};

struct ImageField {
    SharedFloats values;  // width * height normalised values, NaN for no data
    SharedBytes lut;      // 256 RGBA entries
};

struct ImageData {
    SharedBytes data;  // RGBA8, straight alpha, row 0 at the top; may be shorter than width*height*4
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<ImageField> field;

    // This image with the scalar field (values, lut) attached, replacing any field it had.
    ImageData with_field(std::vector<float> values, Bytes lut) const;
    // This image brought to w x h pixels (see core/resample.h). Pure: safe from any thread; the input's
    // buffers are only read.
    ImageData resampled_to(std::uint32_t w, std::uint32_t h) const;
};

struct PathNode {
    std::optional<Stroke> stroke;
    BezierPath path;
    std::optional<Color> fill;
    bool evenodd = false;
};

struct TextNode {
    double x = 0.0;
    double y = 0.0;
    Color color;
    std::vector<GlyphRun> runs;
};

struct ImageNode {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // normalised: x0 <= x1, y0 <= y1
    ImageData image;
};

struct MarkersNode {
    std::optional<Stroke> stroke;
    std::optional<std::vector<Color>> colors;  // per-position fills, parallel to positions
    BezierPath marker;                         // template around (0, 0)
    std::vector<Point> positions;
    std::optional<Color> fill;
    bool evenodd = false;
};

struct ClipPath {
    BezierPath path;
    bool evenodd = false;
};

// Affine matrix [a b c d e f]: (x, y) -> (a x + c y + e, b x + d y + f).
using Affine = std::array<double, 6>;
inline constexpr Affine kIdentity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

struct Node;

struct Group {
    Affine transform = kIdentity;
    std::optional<ClipPath> clip;
    float opacity = 1.0f;
    std::vector<Node> children;

    // The opacity every format composes the group's content at, or none when the content is drawn straight
    // into its parent (an opacity of 1 or more, or NaN). Below 0 the group shows nothing: the result is +0.
    std::optional<float> layer_opacity() const;
};

struct Node {
    enum class Tag : std::uint32_t { Path = 0, Text = 1, Image = 2, Markers = 3, Group = 4 };
    std::variant<PathNode, TextNode, ImageNode, MarkersNode, Group> value;

    Tag tag() const { return static_cast<Tag>(value.index()); }
};

struct Scene {
    double width = 0.0;
    double height = 0.0;
    std::vector<Node> nodes;
};

// The normalised destination rectangle of an image placed at corner (x, y) with extent (w, h):
// min/max of the two candidates per axis; when one candidate is NaN the other serves for both bounds.
struct NormalisedSpan {
    double lo, hi;
};
NormalisedSpan normalise_span(double start, double extent);

}  // namespace quenlark_core

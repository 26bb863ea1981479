// The retained scene: plain value types built by the drawing calls and read by every renderer.
// Bulk buffers (font bytes, pixels, fields, lookup tables) are shared, immutable and atomically counted;
// fonts are told apart by the identity of their byte buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quenlark_core {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

// std::allocator, except that the size constructor and resize leave new elements uninitialised instead of
// zero-filling them: for buffers that the code making them writes in full. A large image is then first
// written, and its memory first touched, by the threads that compute it, instead of being zero-filled by
// one thread beforehand. Code that wants zeros asks for them (`ByteBuffer(n, 0)`).
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using ByteBuffer = std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>>;
using FloatBuffer = std::vector<float, UninitializedAllocator<float>>;
using SharedPixels = std::shared_ptr<const ByteBuffer>;
using SharedFloats = std::shared_ptr<const FloatBuffer>;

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

// How many points an element of this verb uses.
constexpr std::size_t point_count(PathVerb verb) {
    switch (verb) {
        case PathVerb::MoveTo:
        case PathVerb::LineTo: return 1;
        case PathVerb::QuadTo: return 2;
        case PathVerb::CurveTo: return 3;
        case PathVerb::ClosePath: return 0;
    }
    return 0;
}

// The elements of a path, stored compactly: per element a verb byte and the position of its first point,
// and only the points each verb uses (21 bytes per point of a data line, where an element with room for
// three points takes 56). Read, elements are PathElement values whose unused points are zero.
class PathElements {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = PathElement;
        using difference_type = std::ptrdiff_t;
        using reference = PathElement;
        using pointer = void;

        const_iterator() = default;
        PathElement operator*() const { return (*owner_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        friend class PathElements;
        const_iterator(const PathElements* owner, std::size_t index) : owner_(owner), index_(index) {}
        const PathElements* owner_ = nullptr;
        std::size_t index_ = 0;
    };

    PathElements() = default;
    PathElements(std::initializer_list<PathElement> elements) {
        for (const PathElement& e : elements) push_back(e);
    }

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, verbs_.size()}; }
    std::size_t size() const { return verbs_.size(); }
    bool empty() const { return verbs_.empty(); }

    PathElement operator[](std::size_t i) const {
        PathElement e{static_cast<PathVerb>(verbs_[i]), {}};
        const Point* p = points_.data() + first_[i];
        for (std::size_t k = 0; k < point_count(e.verb); ++k) e.pts[k] = p[k];
        return e;
    }

    // Room for n elements of one point each.
    void reserve(std::size_t n) {
        verbs_.reserve(n);
        first_.reserve(n);
        points_.reserve(n);
    }
    void push_back(const PathElement& e) { add(e.verb, e.pts.data()); }
    // Appends an element of `verb` with its points (point_count(verb) of them).
    void add(PathVerb verb, const Point* pts);
    // Inline: data lines add a million of them.
    void move_to(Point p) { add_one(PathVerb::MoveTo, p); }
    void line_to(Point p) { add_one(PathVerb::LineTo, p); }
    void append(const PathElements& other);

    bool operator==(const PathElements&) const = default;

private:
    static constexpr std::size_t kMaxFirst = std::uint32_t(-1);  // point positions are 32-bit
    [[noreturn]] static void refuse_growth();
    void add_one(PathVerb verb, Point p) {
        if (points_.size() > kMaxFirst) refuse_growth();
        verbs_.push_back(static_cast<std::uint8_t>(verb));
        first_.push_back(static_cast<std::uint32_t>(points_.size()));
        points_.push_back(p);
    }

    std::vector<std::uint8_t> verbs_;
    std::vector<std::uint32_t> first_;  // index of the element's first point in points_
    std::vector<Point> points_;
};

struct BezierPath {
    PathElements elements;

    void move_to(Point p) { elements.move_to(p); }
    void line_to(Point p) { elements.line_to(p); }
    void quad_to(Point c, Point p) {
        const Point pts[2] = {c, p};
        elements.add(PathVerb::QuadTo, pts);
    }
    void curve_to(Point c1, Point c2, Point p) {
        const Point pts[3] = {c1, c2, p};
        elements.add(PathVerb::CurveTo, pts);
    }
    void close() { elements.add(PathVerb::ClosePath, nullptr); }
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
    // The direction the run was shaped in; glyphs are listed in visual order, left to right, either way.
    bool right_to_left = false;
};

struct ImageField {
    SharedFloats values;  // width * height normalised values, NaN for no data
    SharedBytes lut;      // 256 RGBA entries
};

struct ImageData {
    SharedPixels data;  // RGBA8, straight alpha, row 0 at the top; may be shorter than width*height*4
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<ImageField> field;

    // This image with the scalar field (values, lut) attached, replacing any field it had.
    ImageData with_field(FloatBuffer values, Bytes lut) const;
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

// The values the document writer draws with: paths, fills, strokes and glyph records, all in single
// precision points (glyph records in ems).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenlark::pdf {

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct PdfFill {
    Rgb paint;
    float opacity = 1.0f;
    FillRule rule = FillRule::NonZero;
};

struct PdfStroke {
    Rgb paint;
    float width = 1.0f;
    float miter_limit = 10.0f;
    std::uint8_t cap = 0;   // PDF line cap 0, 1, 2
    std::uint8_t join = 0;  // PDF line join 0, 1, 2
    float opacity = 1.0f;
    std::optional<std::vector<float>> dash;
    float dash_phase = 0.0f;
};

// A path of finite single-precision points; quadratic segments are already raised to cubics.
struct PdfPath {
    enum class Op : std::uint8_t { Move, Line, Cubic, Close };
    std::vector<Op> ops;
    std::vector<float> coords;  // 2 per Move/Line, 6 per Cubic
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounds of every point
};

struct GlyphRecord {
    std::uint16_t glyph_id = 0;
    std::size_t text_start = 0;  // byte range of the run's text this glyph stands for
    std::size_t text_end = 0;
    float x_advance = 0.0f;  // ems
    float x_offset = 0.0f;
    float y_offset = 0.0f;  // upwards
    float y_advance = 0.0f;
};

struct Metadata {
    std::optional<std::string> title;
    std::optional<std::string> producer;
    std::optional<std::string> language;
};

}  // namespace quenlark::pdf

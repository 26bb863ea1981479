// Moving boxes into boxes: `place` shifts drawing instructions into a parent's list, `Hbuild` joins boxes
// left to right (atoms of a math list, and the pieces of a mixed text and math string).
#pragma once

#include <cmath>
#include <vector>

#include "math/layout.h"

namespace quenlark_math::layout {

// The larger of two values; a NaN operand never wins.
inline float max_ignoring_nan(float a, float b) { return std::fmax(a, b); }
inline float min_ignoring_nan(float a, float b) { return std::fmin(a, b); }

BezierPath translate_path(const BezierPath& path, double dx, double dy);

// Appends the draws of `src`, moved by (dx, dy), to `dst`: a glyph run's position and a path's offset move,
// a path's points do not. A list of more than a few draws, or one that holds a box placed whole, is placed
// whole as one `DrawBox`, so that placing a box costs the same however much is nested in it.
void place(std::vector<Draw>& dst, std::vector<Draw>&& src, float dx, float dy);

// The draws with every `DrawBox` opened, in drawing order: each draw moved by the boxes that hold it,
// innermost first, exactly as placing it draw by draw would have moved it.
std::vector<Draw> flatten(std::vector<Draw>&& draws);

class Hbuild {
public:
    // Places `box` at (x, 0); the result keeps the first box's `first` and the last box's `last`/`italic`.
    void append(Layout&& box, float x);
    // The joined box with the given width.
    Layout finish(float width) &&;

private:
    Layout layout_;
    bool first_captured_ = false;
};

// A filled closed rectangle path from (x0, y0) to (x1, y1).
BezierPath rect_path(float x0, float y0, float x1, float y1);

}  // namespace quenlark_math::layout

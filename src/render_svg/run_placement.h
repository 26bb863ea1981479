// How a glyph run's characters are placed in an SVG text element. A viewer assigns x and y values to
// characters, not glyphs, and starts a new text chunk (shaped on its own) at every character placed
// absolutely. So a position per glyph is right only when each glyph is exactly one character, left to right;
// any other run (a ligature, a mark, a cluster of several glyphs, a right-to-left run) is given its start
// alone, with its direction forced, and the viewer shapes it again in the same embedded face.
#pragma once

#include "core/scene.h"

namespace quenlark::svg {

// True when the run reads left to right and glyph k stands for exactly the k-th character of the run's
// text, for every k. A right-to-left run of one character is not: without its direction a viewer would not
// mirror it (a bracket at the end of a Latin word inside Hebrew text).
bool glyph_per_character(const quenlark_core::GlyphRun& run);

// Where the run starts, as an offset from its text node's origin: the pen position at its left edge, or at
// its right edge for a run laid out right to left; y is its baseline.
struct RunStart {
    double x = 0.0;
    double y = 0.0;
};
RunStart run_start(const quenlark_core::GlyphRun& run, bool right_to_left);

}  // namespace quenlark::svg

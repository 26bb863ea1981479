#include "render_svg/run_placement.h"

#include <algorithm>

#include "text/utf8.h"

namespace quenlark::svg {

bool glyph_per_character(const quenlark_core::GlyphRun& run) {
    if (run.right_to_left) return false;
    std::size_t k = 0;
    bool matches = true;
    quenlark_text::for_each_char(run.text, [&](const quenlark_text::Utf8Char& ch) {
        if (k >= run.glyphs.size() || run.glyphs[k].cluster != ch.offset) matches = false;
        ++k;
    });
    return matches && k == run.glyphs.size();
}

RunStart run_start(const quenlark_core::GlyphRun& run, bool right_to_left) {
    if (run.glyphs.empty()) return {};
    // A glyph's x is the pen plus its own offset. Marks are the glyphs that carry offsets, and they advance
    // by nothing, so the first glyph that advances stands at the pen where the run starts.
    auto reference = std::find_if(run.glyphs.begin(), run.glyphs.end(),
                                  [](const quenlark_core::PositionedGlyph& g) { return g.advance != 0.0f; });
    if (reference == run.glyphs.end()) reference = run.glyphs.begin();
    double total = 0.0;
    for (const auto& g : run.glyphs) total += g.advance;
    const double left = reference->x;
    return {right_to_left ? left + total : left, static_cast<double>(reference->y)};
}

}  // namespace quenlark::svg

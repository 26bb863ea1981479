#include "render_svg/run_placement.h"

#include "text/utf8.h"

namespace quenlark::svg {

bool glyph_per_character(const quenlark_core::GlyphRun& run) {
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
    // A glyph's x is the pen plus its own offset. Marks are the glyphs that carry offsets and they advance
    // by nothing, so the first glyph that advances tells where the pen was.
    std::size_t reference = 0;
    while (reference < run.glyphs.size() && run.glyphs[reference].advance == 0.0f) ++reference;
    if (reference == run.glyphs.size()) reference = 0;
    double before = 0.0, total = 0.0;
    for (std::size_t k = 0; k < run.glyphs.size(); ++k) {
        if (k < reference) before += run.glyphs[k].advance;
        total += run.glyphs[k].advance;
    }
    const auto& g = run.glyphs[reference];
    const double left = static_cast<double>(g.x) - before;
    return {right_to_left ? left + total : left, static_cast<double>(g.y)};
}

}  // namespace quenlark::svg

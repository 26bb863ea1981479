// What each glyph of a run stands for in the run's text, as PDF text extraction needs it. A reader builds
// text from the glyphs in the order they are shown, each through the font's ToUnicode map, unless an
// ActualText span says the text of a whole stretch. So a run's glyphs are shown in reading order (the reverse
// of their places for a right-to-left run), cluster by cluster; what each glyph of a cluster is named is
// glyph_names.h's.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "render_pdf/pdf_types.h"

namespace quenlark::pdf {

struct GlyphCluster {
    std::size_t first = 0;  // positions in RunText::order
    std::size_t last = 0;   // one past the cluster's last glyph
    std::string_view text;  // the characters the cluster stands for
};

struct RunText {
    std::vector<std::size_t> order;      // glyph indexes in reading order
    std::vector<GlyphCluster> clusters;  // in reading order
};

// The clusters of a run are the stretches of glyphs with the same text start; a cluster stands for the
// characters from its start to the next larger start in the run (the text's end for the largest). A
// right-to-left run lists its glyphs in visual order, so its reading order is the reverse.
RunText run_text(std::span<const GlyphRecord> glyphs, std::string_view text, bool right_to_left);

// Which glyphs of a cluster say more than its text: taking the glyphs' Unicode map entries in showing order,
// each entry that continues the text is kept and any other is passed over. Gives, by glyph, whether it is
// passed over when the kept entries spell the whole text, else nullopt. A glyph passed over (a second
// glyph of a letter drawn in several, named by the same letter) is given an empty span, so that readers of
// spans take no text from it and the rest of the cluster keeps its own places.
std::optional<std::vector<bool>> passed_over(std::span<const std::string_view> entries, std::string_view text);

}  // namespace quenlark::pdf

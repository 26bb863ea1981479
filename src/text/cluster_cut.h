// Where a shaping call is cut so that the shaper never sees a long run of characters that continue a
// cluster. HarfBuzz 6.0 spends time quadratic in the length of such a run: each mark looks back over every
// mark before it for the base it attaches to, and default-ignorable characters with no base before them
// are deleted one by one, each merging its cluster back over all those deleted before it. A label of
// 20,000 Hebrew points after one letter took over a second to shape, and the PDF writer, which names the
// glyphs of each cluster, spends time quadratic in a cluster's length too. Text is data and input, so a
// run is cut into calls that each hold at most kMaxContinuingRun of its characters.
#pragma once

#include <cstddef>
#include <string_view>

namespace quenlark_text {

// No real cluster comes near this: Unicode's stream-safe text format allows at most 30 characters that
// continue a cluster in a row, HarfBuzz itself sorts no more than 32 marks in a row by combining class,
// and the longest clusters of real text (Tibetan stacks, Indic syllables with several signs, emoji tag
// sequences) hold a few dozen characters. Well above those, a call still spends only some 128² steps on
// its run, so a run of any length shapes in time linear in its length.
inline constexpr std::size_t kMaxContinuingRun = 128;

// Whether c cannot begin a cluster of its own: a combining mark, or a character that draws nothing (a
// joiner or non-joiner, a variation selector, a bidi control) and only steers how its neighbours are shaped.
bool continues_cluster(char32_t c);

// Where the shaping call that starts at byte `from` of `text` ends: at the first character that would
// make a run of more than kMaxContinuingRun characters continuing a cluster in the call, else at the
// text's end. The calls of a text are [0, e1), [e1, e2), ... up to its end. Besides the characters of
// continues_cluster, the run counts those that the shaper adds to the cluster before them although they
// could begin one: emoji skin-tone modifiers, the halfwidth katakana voiced sound marks, and the
// character after a zero-width joiner (the shaper joins an emoji there; counting any character keeps
// the test simple and cuts no real cluster).
std::size_t shaping_call_end(std::string_view text, std::size_t from);

}  // namespace quenlark_text

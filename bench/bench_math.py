"""Benchmark of math layout: long math lists (one atom per letter, and letters with scripts) and a chain of
scripts in which each scripted box is the base of the next, measured through Scene.measure_math; and deep
nests of grown signs (binomials and fenced fractions to the nesting limit of 256, whose delimiters double in
height at each level and so reach the glyph assembly's part limit, and 1000 radicals), measured and added to
a scene in both math font sets; and a wide formula at depth (a sum of many terms as the innermost lower part
of nested binomials). Time should grow linearly with the length of the list or chain, with the depth of a
nest, and with the width of a formula whatever its depth.

workloads() returns (name, ours, peer_or_None) triples; there is no peer for this layout.
"""
import _quenlark_core as q

SIZES = {"small": 2_000, "full": 100_000}
# Depth of each nest: binomials, two depths of fenced fractions, radicals.
NESTS = {"small": (16, 8, 16, 60), "full": (256, 100, 256, 1000)}
# Terms of the wide formula and the depth of the binomials around it.
WIDE = {"small": (200, 16), "full": (20_000, 250)}


def workloads(size: str = "full"):
    n = SIZES[size]
    scene = q.Scene(1, 1)
    scene.measure_math("$x$", 10.0)  # builds the font caches once, outside the timing
    letters = "$" + "x" * n + "$"
    scripts = "$" + "x^2_1" * (n // 5) + "$"
    chain = "$" + "x^" * (n // 2) + "x$"

    def ours_letters():
        scene.measure_math(letters, 10.0)

    def ours_scripts():
        scene.measure_math(scripts, 10.0)

    def ours_chain():
        scene.measure_math(chain, 10.0)

    rows = [
        (f"math list of {n} letters", ours_letters, None),
        (f"math list of {n // 5} scripted letters", ours_scripts, None),
        (f"math chain of {n // 2} scripts", ours_chain, None),
    ]
    binoms, few_fenced, fenced, roots = NESTS[size]
    nests = [(f"{binoms} nested binom", "$" + "\\binom{1}{" * binoms + "x" + "}" * binoms + "$")]
    for depth in (few_fenced, fenced):
        nests.append((f"{depth} nested left(frac right)",
                      "$" + "\\left(\\frac{1}{" * depth + "x" + "}\\right)" * depth + "$"))
    nests.append((f"{roots} nested sqrt", "$" + "\\sqrt{" * roots + "x" + "}" * roots + "$"))
    terms, depth = WIDE[size]
    nests.append((f"{terms} terms in {depth} nested binom",
                  "$" + "\\binom{1}{" * depth + "x+" * terms + "x" + "}" * depth + "$"))
    for fontset in ("sans", "stix"):
        for name, text in nests:
            rows.append((f"{name}, {fontset}, measure", nest_call(fontset, text, add=False), None))
            rows.append((f"{name}, {fontset}, add", nest_call(fontset, text, add=True), None))
    return rows


def nest_call(fontset, text, add):
    """Measures or adds the text under the font set, which is set for the call and restored after it."""
    def call():
        before = q.get_mathtext_fontset()
        q.set_mathtext_fontset(fontset)
        try:
            if add:
                q.Scene(100, 100).add_math(10.0, 50.0, text, 10.0)
            else:
                q.Scene(1, 1).measure_math(text, 10.0)
        finally:
            q.set_mathtext_fontset(before)

    return call

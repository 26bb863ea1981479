"""Measured boxes of the growing and composite math constructions (binomials, radicals with an index,
stretched delimiters, matrix environments, accents, colours and text), each recomputed in single precision
from the glyph metrics and MATH constants that fontTools reads from the embedded faces."""

import pytest

from test_math import SIZE, Face, MathConstants, f32, fmax, radical_box, sans_measure

FIRA = "FiraMath-Regular.otf"


@pytest.fixture(scope="module")
def fonts():
    return {
        "math": Face(FIRA),
        "k": MathConstants(FIRA),
        "italic": Face("LiberationSans-Italic.ttf"),
        "regular": Face("LiberationSans-Regular.ttf"),
    }


def script_factor(k, level):
    p, q = k.percent("ScriptPercentScaleDown"), k.percent("ScriptScriptPercentScaleDown")
    return [p, q / p, f32(1)][level]


def grown(fonts, ch, target):
    """Width, ascent and depth of a delimiter grown to the target and centred on the axis."""
    face = fonts["math"]
    m = face.glyph_metrics(face.variant(ch, SIZE, target), SIZE)
    dy = (m["top"] + m["bottom"]) / f32(2) - fonts["k"]("AxisHeight")
    return m["adv"], fmax(0, m["top"] - dy), fmax(0, dy - m["bottom"])


def fenced(fonts, body, left, right):
    """Width, ascent and depth of a body between two delimiters grown around it."""
    width, ascent, depth = body
    a = fonts["k"]("AxisHeight")
    target = f32(2) * fmax(0, fmax(ascent - a, depth + a))
    gap = f32(0.05) * SIZE
    x, up, down = f32(0), f32(0), f32(0)
    if left:
        lw, la, ld = grown(fonts, left, target)
        x, up, down = lw + gap, la, ld
    up, down = fmax(up, ascent), fmax(down, depth)
    x = x + width
    if right:
        rw, ra, rd = grown(fonts, right, target)
        x = (x + gap) + rw
        up, down = fmax(up, ra), fmax(down, rd)
    return [float(x), float(up), float(down)]


def test_binomial_has_wider_gaps_no_rule_and_grown_parentheses(fonts, tmp_path):
    (got,) = sans_measure(tmp_path, ["$\\binom{y}{k}$"])
    k = fonts["k"]
    child = SIZE * script_factor(k, 0)
    n, kk = fonts["italic"].metrics("y", child), fonts["italic"].metrics("k", child)
    a, gap = k("AxisHeight"), f32(0.05) * SIZE
    u = fmax(k("FractionNumeratorShiftUp"), ((gap + f32(0)) + a) + n["dep"])
    d = fmax(k("FractionDenominatorShiftDown"), ((gap + f32(0)) + kk["asc"]) - a)
    inner = (fmax(n["adv"], kk["adv"]) + f32(2) * (f32(0.12) * SIZE), u + n["asc"], d + kk["dep"])
    assert got == fenced(fonts, inner, "(", ")")


@pytest.mark.parametrize("text, body", [("$\\left( x \\right)$", "x"), ("$\\left. x \\right|$", "x")])
def test_left_right_grow_around_the_body(fonts, tmp_path, text, body):
    (got,) = sans_measure(tmp_path, [text])
    x = fonts["italic"].metrics(body, SIZE)
    left, right = ("(", ")") if "(" in text else (None, "|")
    assert got == fenced(fonts, (x["adv"], x["asc"], x["dep"]), left, right)


def test_radical_index_is_set_at_the_scriptscript_ratio_and_moves_the_sign(fonts, tmp_path):
    (got,) = sans_measure(tmp_path, ["$\\sqrt[3]{x}$"])
    math, k = fonts["math"], fonts["k"]
    x = fonts["italic"].metrics("x", SIZE)
    index = fonts["regular"].metrics("3", fmax(SIZE * k.percent("ScriptScriptPercentScaleDown"), 4.0))
    g, t = k("RadicalVerticalGap"), k("RadicalRuleThickness")
    sign = math.glyph_metrics(math.variant("\u221a", SIZE, ((x["asc"] + x["dep"]) + g) + t), SIZE)
    x0 = fmax(0, (index["adv"] + k("RadicalKernBeforeDegree")) + k("RadicalKernAfterDegree"))
    assert got == radical_box(k, sign, x, x0)


def grid(fonts, rows):
    """Width, ascent and depth of a grid of italic letters centred on the axis."""
    italic = fonts["italic"]
    cells = [[italic.metrics(c, SIZE) for c in row] for row in rows]
    columns = max(len(r) for r in rows)
    widths = [f32(0)] * columns
    for r in cells:
        for j, m in enumerate(r):
            widths[j] = fmax(widths[j], m["adv"])
    ascents, depths = f32(0), f32(0)
    for r in cells:
        ascents = ascents + fmax(0, max(m["asc"] for m in r))
        depths = depths + fmax(0, max(m["dep"] for m in r))
    h = ((ascents + depths) + (f32(0.35) * SIZE) * f32(len(rows) - 1)) / f32(2)
    total = f32(0)
    for w in widths:
        total = total + w
    a = fonts["k"]("AxisHeight")
    width = (f32(2) * (f32(0.16) * SIZE) + total) + (f32(0.6) * SIZE) * f32(columns - 1)
    return width, a + h, fmax(0, h - a)


@pytest.mark.parametrize(
    "env, left, right",
    [("pmatrix", "(", ")"), ("bmatrix", "[", "]"), ("Bmatrix", "{", "}"), ("vmatrix", "|", "|"),
     ("Vmatrix", "\u2016", "\u2016"), ("cases", "{", None), ("matrix", None, None)],
)
def test_environment_grid_is_centred_on_the_axis_and_fenced_by_name(fonts, tmp_path, env, left, right):
    (got,) = sans_measure(tmp_path, [f"$\\begin{{{env}}} a & b \\\\ c & d \\\\ \\end{{{env}}}$"])
    assert got == fenced(fonts, grid(fonts, ["ab", "cd"]), left, right)


def test_short_rows_keep_the_widest_column_count(fonts, tmp_path):
    (got,) = sans_measure(tmp_path, ["$\\begin{matrix} a \\\\ & b & f \\end{matrix}$"])
    italic = fonts["italic"]
    a, b, f = (italic.metrics(c, SIZE) for c in "abf")
    widths = [a["adv"], b["adv"], f["adv"]]
    total = (widths[0] + widths[1]) + widths[2]
    assert got[0] == float((f32(2) * (f32(0.16) * SIZE) + total) + (f32(0.6) * SIZE) * f32(2))


@pytest.mark.parametrize("accent", ["hat", "widehat", "vec", "ddot", "overline", "tilde", "breve", "dot"])
def test_accent_raises_the_box_by_gap_and_height(tmp_path, accent):
    got, plain = sans_measure(tmp_path, [f"$\\{accent}{{xy}}$", "${xy}$"])
    assert got == [plain[0], float(f32(plain[1]) + f32(0.21) * SIZE), plain[2]]


def test_colours_keep_the_measured_box(tmp_path):
    plain, fg, box, bad = sans_measure(
        tmp_path, ["${x^2}$", "$\\textcolor{#f00}{x^2}$", "$\\colorbox{ #ff08 }{x^2}$", "$\\colorbox{red}{x^2}$"]
    )
    assert fg == plain and box == plain and bad == plain


def test_text_is_shaped_in_the_upright_body_face(fonts, tmp_path):
    got, escaped = sans_measure(tmp_path, ["$\\text{a b}$", "$\\text{\\alpha}$"])
    font = fonts["regular"].font
    upem = f32(font["head"].unitsPerEm)

    def width(text):
        total = f32(0)
        for c in text:
            total = total + f32(font["hmtx"][font.getBestCmap()[ord(c)]][0]) * SIZE / upem
        return total

    assert not font["OS/2"].fsSelection & 0x80  # line metrics come from hhea
    assert got[0] == float(width("a b"))
    assert got[1] == pytest.approx(font["hhea"].ascent * 10.0 / upem, rel=1e-6)
    assert got[2] == pytest.approx(-font["hhea"].descent * 10.0 / upem, rel=1e-6)
    assert escaped[0] == float(width("\\alpha"))


def test_fraction_variants_and_display_style_share_one_construction(fonts, tmp_path):
    frac, dfrac, tfrac, display, short = sans_measure(
        tmp_path,
        ["$\\frac{1}{2}$", "$\\dfrac{1}{2}$", "$\\tfrac{1}{2}$", "$\\displaystyle\\frac{1}{2}$", "$\\frac12$"],
    )
    k = fonts["k"]
    child = SIZE * script_factor(k, 0)
    one, two = fonts["regular"].metrics("1", child), fonts["regular"].metrics("2", child)
    a, t = k("AxisHeight"), k("FractionRuleThickness")
    u = fmax(k("FractionNumeratorShiftUp"), ((k("FractionNumeratorGapMin") + t / f32(2)) + a) + one["dep"])
    d = fmax(k("FractionDenominatorShiftDown"), ((k("FractionDenominatorGapMin") + t / f32(2)) + two["asc"]) - a)
    width = fmax(one["adv"], two["adv"]) + f32(2) * (f32(0.12) * SIZE)
    expected = [float(width), float(u + one["asc"]), float(d + two["dep"])]
    assert frac == expected
    assert dfrac == tfrac == display == short == expected

"""Scene math methods: measured boxes against glyph metrics and MATH constants read with fontTools, segment
splitting, unknown-command reports, rendering, argument errors and borrows.

Scenarios that depend on the body faces run in a fresh interpreter that sees no host fonts, so the body
faces are the embedded Liberation Sans ones."""

import io
import math

import numpy as np
import pytest
from fontTools.ttLib import TTFont

import _quenlark_core as q
from font_sandbox import EMBEDDED, run

f32 = np.float32
SIZE = f32(10.0)


def fmax(a, b):
    """The larger value; a NaN operand never wins."""
    return f32(np.fmax(f32(a), f32(b)))


class Face:
    """Advances and outline bounds of one font file, scaled in single precision."""

    def __init__(self, name):
        self.font = TTFont(EMBEDDED / name)
        self.upem = f32(self.font["head"].unitsPerEm)
        self.cmap = self.font.getBestCmap()
        self.glyphs = self.font.getGlyphSet()

    def metrics(self, ch, size):
        return self.glyph_metrics(self.cmap[ord(ch)], size)

    def variant(self, ch, size, target):
        """The first vertical variant of the character whose height at the size reaches the target, else
        the last one, else the glyph itself."""
        name = self.cmap[ord(ch)]
        variants = self.font["MATH"].table.MathVariants
        glyphs = variants.VertGlyphCoverage.glyphs
        if name not in glyphs:
            return name
        records = variants.VertGlyphConstruction[glyphs.index(name)].MathGlyphVariantRecord
        s = f32(size) / self.upem
        for r in records:
            if f32(r.AdvanceMeasurement) * s >= target:
                return r.VariantGlyph
        return records[-1].VariantGlyph

    def glyph_metrics(self, name, size):
        from fontTools.pens.boundsPen import ControlBoundsPen

        adv = f32(self.font["hmtx"][name][0]) * f32(size) / self.upem
        pen = ControlBoundsPen(self.glyphs)
        self.glyphs[name].draw(pen)
        x_min, y_min, x_max, y_max = pen.bounds
        s = f32(size) / self.upem
        return {
            "adv": adv,
            "asc": fmax(0, f32(y_max) * s),
            "dep": fmax(0, -(f32(y_min) * s)),
            "xmin": f32(x_min) * s,
            "xmax": f32(x_max) * s,
            "top": f32(y_max) * s,
            "bottom": f32(y_min) * s,
        }


class MathConstants:
    def __init__(self, name):
        font = TTFont(EMBEDDED / name)
        self.table = font["MATH"].table.MathConstants
        self.upem = f32(font["head"].unitsPerEm)

    def __call__(self, name, size=SIZE):
        return f32(getattr(self.table, name).Value) * f32(size) / self.upem

    def percent(self, name):
        return f32(getattr(self.table, name)) / f32(100)


def measure_in(tmp_path, fontset, texts, font="body", size=10.0):
    snippet = f"""
    q.set_mathtext_fontset({fontset!r})
    s = q.Scene(1, 1)
    for t in {texts!r}:
        emit(list(s.measure_math(t, {size}, font={font!r})))
    """
    return run(tmp_path, snippet)


def sans_measure(tmp_path, texts, font="body", size=10.0):
    return measure_in(tmp_path, "sans", texts, font, size)


def test_superscript_box_follows_the_glyphs_and_constants(tmp_path):
    got, empty = sans_measure(tmp_path, ["$x^2$", "$x^$"])
    italic, regular, fira = Face("LiberationSans-Italic.ttf"), Face("LiberationSans-Regular.ttf"), MathConstants("FiraMath-Regular.otf")
    x = italic.metrics("x", SIZE)
    child = SIZE * fira.percent("ScriptPercentScaleDown")
    two = regular.metrics("2", child)
    x_italic = fmax(0, x["xmax"] - x["adv"])
    u = fmax(fmax(fira("SuperscriptShiftUp"), x["asc"] - fira("SuperscriptBaselineDropMax")), two["dep"] + fira("SuperscriptBottomMin"))
    width = x["adv"] + x_italic + f32(0) + two["adv"] + fira("SpaceAfterScript")
    assert got == [float(width), float(fmax(x["asc"], two["asc"] + u)), float(x["dep"])]
    # A caret at the end: an empty superscript still shifts and spaces.
    u0 = fmax(fmax(fira("SuperscriptShiftUp"), x["asc"] - fira("SuperscriptBaselineDropMax")), fira("SuperscriptBottomMin"))
    assert empty == [float(x["adv"] + x_italic + f32(0) + f32(0) + fira("SpaceAfterScript")), float(fmax(x["asc"], u0)), float(x["dep"])]


def test_fraction_box_follows_the_constants(tmp_path):
    (got,) = sans_measure(tmp_path, ["$\\frac{a}{b}$"])
    italic, fira = Face("LiberationSans-Italic.ttf"), MathConstants("FiraMath-Regular.otf")
    child = SIZE * fira.percent("ScriptPercentScaleDown")
    a, b = italic.metrics("a", child), italic.metrics("b", child)
    axis, t = fira("AxisHeight"), fira("FractionRuleThickness")
    u = fmax(fira("FractionNumeratorShiftUp"), fira("FractionNumeratorGapMin") + t / f32(2) + axis + a["dep"])
    d = fmax(fira("FractionDenominatorShiftDown"), fira("FractionDenominatorGapMin") + t / f32(2) + b["asc"] - axis)
    width = fmax(a["adv"], b["adv"]) + f32(2) * (f32(0.12) * SIZE)
    assert got == [float(width), float(u + a["asc"]), float(d + b["dep"])]


@pytest.mark.parametrize("fontset, file", [("sans", "FiraMath-Regular.otf"), ("stix", "STIXTwoMath-Regular.otf")])
def test_display_operator_takes_the_variant_centred_on_the_axis(tmp_path, fontset, file):
    text_style, display = run(
        tmp_path,
        f"""
        q.set_mathtext_fontset({fontset!r})
        s = q.Scene(1, 1)
        emit(list(s.measure_math("$\\\\sum$", 10.0)))
        emit(list(s.measure_math("$\\\\displaystyle\\\\sum$", 10.0)))
        """,
    )
    face, k = Face(file), MathConstants(file)
    min_height = f32(k.table.DisplayOperatorMinHeight) * SIZE / k.upem
    target = min_height if min_height > 0 else f32(1.4) * SIZE
    axis = k("AxisHeight")
    for got, name in [(text_style, face.cmap[0x2211]), (display, face.variant("\u2211", SIZE, target))]:
        m = face.glyph_metrics(name, SIZE)
        dy = (m["top"] + m["bottom"]) / f32(2) - axis
        assert got == [float(m["adv"]), float(fmax(0, m["top"] - dy)), float(fmax(0, dy - m["bottom"]))]
    assert display[1] > text_style[1]


def test_display_limits_stack_by_the_limit_constants(tmp_path):
    (got,) = sans_measure(tmp_path, ["$\\displaystyle\\sum_a^b$"])
    fira, k = Face("FiraMath-Regular.otf"), MathConstants("FiraMath-Regular.otf")
    italic = Face("LiberationSans-Italic.ttf")
    child = SIZE * k.percent("ScriptPercentScaleDown")
    sub, sup = italic.metrics("a", child), italic.metrics("b", child)
    min_height = f32(k.table.DisplayOperatorMinHeight) * SIZE / k.upem
    op = fira.glyph_metrics(fira.variant("\u2211", SIZE, min_height if min_height > 0 else f32(1.4) * SIZE), SIZE)
    dy = (op["top"] + op["bottom"]) / f32(2) - k("AxisHeight")
    n_asc, n_dep = fmax(0, op["top"] - dy), fmax(0, dy - op["bottom"])
    u = fmax(n_asc + k("UpperLimitGapMin") + sup["dep"], n_asc + k("UpperLimitBaselineRiseMin"))
    v = fmax(n_dep + k("LowerLimitGapMin") + sub["asc"], n_dep + k("LowerLimitBaselineDropMin"))
    assert got == [
        float(max(op["adv"], sub["adv"], sup["adv"])),
        float(fmax(n_asc, sup["asc"] + u)),
        float(fmax(n_dep, sub["dep"] + v)),
    ]


def radical_box(k, sign, radicand, x0=f32(0)):
    """Width, ascent and depth of a radical whose sign hangs from the top of its rule and gives half of
    what it is taller than the radicand, gap and rule need to the gap."""
    g, t, e = k("RadicalVerticalGap"), k("RadicalRuleThickness"), k("RadicalExtraAscender")
    height = sign["top"] - sign["bottom"]
    excess = height - (((radicand["asc"] + radicand["dep"]) + g) + t)
    if excess > 0:
        g = g + excess / f32(2)
    rule_top = (radicand["asc"] + g) + t
    return [float((x0 + sign["adv"]) + radicand["adv"]), float(rule_top + e), float(fmax(radicand["dep"], height - rule_top))]


# LuaLaTeX 1.15 with unicode-math and the same STIX Two Math file sets $\sqrt{x}$ at 10 pt to 13.53 by
# 9.82484 + 2.82507 and an empty radical to 7.94 by 7.47984 + 5.17007: the same boxes as here.
@pytest.mark.parametrize("fontset, math_file, x_file, x_char",
                         [("sans", "FiraMath-Regular.otf", "LiberationSans-Italic.ttf", "x"),
                          ("stix", "STIXTwoMath-Regular.otf", "STIXTwoMath-Regular.otf", "\U0001d465")])
def test_radical_sign_splits_what_it_has_to_spare_about_its_radicand(tmp_path, fontset, math_file, x_file, x_char):
    got, empty = measure_in(tmp_path, fontset, ["$\\sqrt{x}$", "$\\sqrt$"])
    face, k = Face(math_file), MathConstants(math_file)
    x = Face(x_file).metrics(x_char, SIZE)
    g, t = k("RadicalVerticalGap"), k("RadicalRuleThickness")
    sign = face.glyph_metrics(face.variant("\u221a", SIZE, ((x["asc"] + x["dep"]) + g) + t), SIZE)
    assert got == radical_box(k, sign, x)
    # The smallest sign is taller than an x needs: it now reaches below the baseline by half the excess,
    # no longer by all of it.
    excess = (sign["top"] - sign["bottom"]) - (((x["asc"] + x["dep"]) + g) + t)
    assert excess > 1 and got[2] - x["dep"] == pytest.approx(excess / 2, rel=1e-5)
    nothing = {"asc": f32(0), "dep": f32(0), "adv": f32(0)}
    assert empty == radical_box(k, face.glyph_metrics(face.variant("\u221a", SIZE, g + t), SIZE), nothing)


def math_kern(face, name, corner, height, size):
    """The MATH kern of a glyph corner: the value after the first correction height above `height`."""
    info = face.font["MATH"].table.MathGlyphInfo.MathKernInfo
    glyphs = info.MathKernCoverage.glyphs
    if name not in glyphs:
        return f32(0)
    kern = getattr(info.MathKernInfoRecords[glyphs.index(name)], corner)
    if kern is None:
        return f32(0)
    s = f32(size) / face.upem
    heights = [f32(h.Value) * s for h in kern.CorrectionHeight]
    index = next((i for i, h in enumerate(heights) if height < h), len(heights))
    return f32(kern.KernValue[index].Value) * s


def test_subscript_uses_the_math_kern_of_its_base(tmp_path):
    (got,) = run(
        tmp_path,
        """
        q.set_mathtext_fontset("stix")
        emit(list(q.Scene(1, 1).measure_math("$P_1$", 10.0)))
        """,
    )
    stix, k = Face("STIXTwoMath-Regular.otf"), MathConstants("STIXTwoMath-Regular.otf")
    base_name, one_name = stix.cmap[0x1D443], stix.cmap[ord("1")]
    base = stix.glyph_metrics(base_name, SIZE)
    child = SIZE * k.percent("ScriptPercentScaleDown")
    one = stix.glyph_metrics(one_name, child)
    v = fmax(fmax(k("SubscriptShiftDown"), base["dep"] + k("SubscriptBaselineDropMin")), one["asc"] - k("SubscriptTopMax"))
    kern = math_kern(stix, base_name, "BottomRightMathKern", -v, SIZE) + math_kern(stix, one_name, "TopLeftMathKern", -v, child)
    assert kern < 0  # the kern moves the subscript under the slanted capital
    assert got == [
        float(base["adv"] + kern + one["adv"] + k("SpaceAfterScript")),
        float(fmax(0, base["asc"])),
        float(fmax(fmax(0, base["dep"]), one["dep"] + v)),
    ]


def test_stix_set_takes_the_math_italic_letter(tmp_path):
    (got,) = run(
        tmp_path,
        """
        q.set_mathtext_fontset("stix")
        emit(list(q.Scene(1, 1).measure_math("$x$", 10.0)))
        """,
    )
    stix = Face("STIXTwoMath-Regular.otf")
    x = stix.metrics("\U0001d465", SIZE)
    assert got == [float(x["adv"]), float(x["asc"]), float(x["dep"])]


def test_segments_split_at_unescaped_dollars(tmp_path):
    got = run(
        tmp_path,
        """
        s = q.Scene(1, 1)
        for t in ["a$b", "a", "$b$", "\\\\$5", "$5", "ab$x$cd", "ab", "$x$", "cd", "", "$$", "$"]:
            emit(list(s.measure_math(t, 10.0)))
        emit(list(s.font_vmetrics(10.0)))
        emit(s.measure_text("$5", 10.0))
        """,
    )
    m = dict(zip(["a$b", "a", "$b$", "\\$5", "$5", "ab$x$cd", "ab", "$x$", "cd", "", "$$", "$"], got))
    assert m["a$b"][0] == float(f32(m["a"][0]) + f32(m["$b$"][0]))
    assert m["\\$5"][0] == got[-1]
    assert m["ab$x$cd"][0] == float(f32(m["ab"][0]) + f32(m["$x$"][0]) + f32(m["cd"][0]))
    assert m["ab$x$cd"][1] == max(m["ab"][1], m["$x$"][1], m["cd"][1])
    empty = m[""]
    assert empty[0] == 0.0 and math.copysign(1.0, empty[0]) == -1.0
    assert empty[1:] == got[-2][:2]
    assert m["$$"] == [0.0, 0.0, 0.0]
    assert m["$"] == [0.0, 0.0, 0.0]


def test_unknown_commands_are_reported_in_order():
    s = q.Scene(1, 1)
    assert s.math_unknown_commands("$\\foo \\foo \\alpha \\lbrace$ \\bar $\\{ x^\\baz$", 10.0) == [
        "foo",
        "foo",
        "lbrace",
        "{",
        "baz",
    ]
    assert s.math_unknown_commands("\\foo without dollars", 10.0) == []
    assert s.math_unknown_commands("$\\frac{a}{b} \\sqrt[3]{x} \\left( y \\right) \\text{z}$", 10.0) == []
    assert s.math_unknown_commands("$x\\", 10.0) == [""]


SPACES = ["\t", "\n", "\r", "\u00a0", "\u1680", "\u2009", "\u202f", "\u3000"]


@pytest.mark.parametrize("space", SPACES, ids=[f"U+{ord(c):04X}" for c in SPACES])
def test_white_space_in_math_is_skipped_like_a_space(space):
    """Tab, line feed, carriage return and the other space separators, wherever a space may stand (@)."""
    s = q.Scene(1, 1)
    pairs = [
        ("$a@b$", "$ab$"),
        ("$x^@2@_1$", "$x^2_1$"),
        ("$\\frac@{a}@{b}$", "$\\frac{a}{b}$"),
        ("$\\left@( x \\right@)$", "$\\left( x \\right)$"),
        ("$\\sqrt@[3]@{x}$", "$\\sqrt[3]{x}$"),
        ("$\\begin{pmatrix} a \\\\ b \\\\@\\end{pmatrix}$", "$\\begin{pmatrix} a \\\\ b \\\\ \\end{pmatrix}$"),
        ("$a\\@b$", "$a\\ b$"),  # after a backslash: the control space
        ("$\\operatorname{a@b}$", "$\\operatorname{a b}$"),  # set as a space where spaces are drawn
    ]
    for text, plain in pairs:
        with_space = text.replace("@", space)
        assert s.measure_math(with_space, 10.0) == s.measure_math(plain, 10.0), text
        assert s.math_unknown_commands(with_space, 10.0) == []
    drawn = []
    for text in ("$a@b$".replace("@", space), "$ab$"):
        scene = q.Scene(40, 20)
        scene.add_math(5.0, 15.0, text, 12.0)
        drawn.append(scene.to_png(72.0))
    assert drawn[0] == drawn[1]


def test_malformed_math_never_raises():
    s = q.Scene(1, 1)
    for text in ["$x^$", "${{a$", "$}$", "$\\right)$", "$\\left($", "$\\frac$", "$\\sqrt$", "$\\begin{pmatrix}$",
                 "$\\textcolor{zz}{x}$", "$a \\\\ & b$", "$\\mathbf$", "$_^$", "$\\\\$"]:
        w, a, d = s.measure_math(text, 10.0)
        assert all(math.isfinite(v) for v in (w, a, d)), text


def test_deep_nesting_is_laid_out_without_exhausting_the_stack():
    s = q.Scene(1, 1)
    assert s.measure_math("$" + "{" * 200 + "x" + "}" * 200 + "$", 10.0) == s.measure_math("$x$", 10.0)
    for text in ["{" * 200000 + "x", "x^{" * 100000, "\\sqrt{" * 100000, "\\frac{" * 100000]:
        assert all(math.isfinite(v) for v in s.measure_math("$" + text + "$", 10.0))


def test_math_is_drawn_where_its_box_lies():
    from PIL import Image

    x0, y0, size = 10.0, 60.0, 30.0
    s = q.Scene(200, 100)
    text = "$\\frac{a}{b}+\\sqrt{x}$"
    w, a, d = s.measure_math(text, size)
    s.add_math(x0, y0, text, size, color=(255, 0, 0, 255))
    image = np.asarray(Image.open(io.BytesIO(s.to_png(72.0))).convert("RGB"), dtype=np.int32)
    red = (image[:, :, 0] > 128) & (image[:, :, 1] < 100)
    ys, xs = np.nonzero(red)
    assert len(xs) > 100
    assert xs.min() >= x0 - 1 and xs.max() <= x0 + w + 1
    assert ys.min() >= y0 - a - 1 and ys.max() <= y0 + d + 1
    # Ink reaches both sides of the baseline (numerator above, denominator below).
    assert ys.min() < y0 - size * 0.3 and ys.max() > y0 + size * 0.1


def test_colored_math_keeps_its_own_colour():
    from PIL import Image

    s = q.Scene(100, 60)
    s.add_math(10.0, 40.0, "$\\textcolor{#0000ff}{x}y$", 30.0, color=(255, 0, 0, 255))
    image = np.asarray(Image.open(io.BytesIO(s.to_png(72.0))).convert("RGB"), dtype=np.int32)
    blue = (image[:, :, 2] > 128) & (image[:, :, 0] < 100)
    red = (image[:, :, 0] > 128) & (image[:, :, 2] < 100)
    assert blue.sum() > 20 and red.sum() > 20
    assert np.nonzero(blue)[1].mean() < np.nonzero(red)[1].mean()


def test_empty_math_adds_nothing():
    from PIL import Image

    blank = q.Scene(40, 40).to_png(72.0)
    s = q.Scene(40, 40)
    s.add_math(5.0, 20.0, "$$", 20.0)
    assert s.to_png(72.0) == blank
    s.add_math(5.0, 20.0, "", 20.0)
    assert np.asarray(Image.open(io.BytesIO(s.to_png(72.0)))).min() == 255


class TestArguments:
    @pytest.mark.parametrize(
        "call, error, message",
        [
            (lambda s: s.add_math("a", 0, "t", 10), TypeError, "argument 'x': "),
            (lambda s: s.add_math(0, None, "t", 10), TypeError, "argument 'y': "),
            (lambda s: s.add_math(0, 0, 5, 10), TypeError, "argument 'text': "),
            (lambda s: s.add_math(0, 0, "t", "10"), TypeError, "argument 'size': "),
            (lambda s: s.add_math(0, 0, "t", 10, color=None), TypeError, "argument 'color': "),
            (lambda s: s.add_math(0, 0, "t", 10, font=1), TypeError, "argument 'font': "),
            (lambda s: s.measure_math(b"$x$", 10), TypeError, "argument 'text': "),
            (lambda s: s.math_unknown_commands("$x$", None), TypeError, "argument 'size': "),
            (lambda s: s.measure_math(), TypeError, "Scene.measure_math() missing 2 required positional arguments"),
        ],
    )
    def test_conversion_errors(self, call, error, message):
        with pytest.raises(error) as err:
            call(q.Scene(10, 10))
        assert message in str(err.value)

    def test_signatures(self):
        assert q.Scene.add_math.__text_signature__ == '($self, x, y, text, size, color=..., font="body")'
        assert q.Scene.measure_math.__text_signature__ == '($self, text, size, font="body")'
        assert q.Scene.math_unknown_commands.__text_signature__ == '($self, text, size, font="body")'

    def test_keywords_and_results(self):
        s = q.Scene(10, 10)
        assert s.add_math(x=1.0, y=2.0, text="$x$", size=12.0, color=(1, 2, 3, 4), font="body-bold") is None
        r = s.measure_math(text="$x$", size=10.0, font="body-italic")
        assert isinstance(r, tuple) and len(r) == 3 and all(isinstance(v, float) for v in r)
        assert isinstance(s.math_unknown_commands(text="$\\q$", size=10.0), list)


class TestBorrows:
    def test_measure_inside_add_math_conversion(self):
        s = q.Scene(10, 10)

        class Sneaky:
            def __float__(self):
                s.measure_math("$x$", 10.0)
                return 1.0

        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            s.add_math(Sneaky(), 0, "$x$", 10.0)
        assert s.add_math(0, 0, "$x$", 10.0) is None

    @pytest.mark.parametrize("method", ["measure_math", "math_unknown_commands"])
    def test_drawing_inside_a_measurement(self, method):
        s = q.Scene(10, 10)

        class SneakySize:
            def __float__(self):
                s.add_math(0, 0, "$x$", 10.0)
                return 10.0

        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            getattr(s, method)("$x$", SneakySize())
        assert getattr(s, method)("$x$", 10.0) is not None


def italic_correction(face, name, size):
    info = face.font["MATH"].table.MathGlyphInfo.MathItalicsCorrectionInfo
    glyphs = info.Coverage.glyphs
    if name not in glyphs:
        return f32(0)
    return f32(info.ItalicsCorrection[glyphs.index(name)].Value) * f32(size) / face.upem


# T has top-right and bottom-right kerns, A a bottom-left one, B and W top-left ones; under C the wide W
# decides the width; f under T closes the gap below the minimum; y over B also lifts the pair past
# SuperscriptBottomMaxWithSubscript.
@pytest.mark.parametrize(
    "text, base_cp, sup_cp, sub_cp",
    [("$T^A$", 0x1D447, 0x1D434, None), ("$T_B^A$", 0x1D447, 0x1D434, 0x1D435), ("$T^A_B$", 0x1D447, 0x1D434, 0x1D435),
     ("$C_W^A$", 0x1D436, 0x1D434, 0x1D44A), ("$T_f^A$", 0x1D447, 0x1D434, 0x1D453), ("$T^y_B$", 0x1D447, 0x1D466, 0x1D435)],
)
def test_scripts_kern_and_keep_their_gap(tmp_path, text, base_cp, sup_cp, sub_cp):
    (got,) = run(
        tmp_path,
        f"""
        q.set_mathtext_fontset("stix")
        emit(list(q.Scene(1, 1).measure_math({text!r}, 10.0)))
        """,
    )
    stix, k = Face("STIXTwoMath-Regular.otf"), MathConstants("STIXTwoMath-Regular.otf")
    child = SIZE * k.percent("ScriptPercentScaleDown")
    t_name, sup_name = stix.cmap[base_cp], stix.cmap[sup_cp]
    t, sup = stix.glyph_metrics(t_name, SIZE), stix.glyph_metrics(sup_name, child)
    ti = italic_correction(stix, t_name, SIZE)
    asc, dep = fmax(0, t["asc"]), fmax(0, t["dep"])
    u = fmax(fmax(k("SuperscriptShiftUp"), t["asc"] - k("SuperscriptBaselineDropMax")), sup["dep"] + k("SuperscriptBottomMin"))
    if sub_cp is None:
        k1 = math_kern(stix, t_name, "TopRightMathKern", u, SIZE) + math_kern(stix, sup_name, "BottomLeftMathKern", u, child)
        assert k1 != 0
        assert got == [float(t["adv"] + ti + k1 + sup["adv"] + k("SpaceAfterScript")), float(fmax(asc, sup["asc"] + u)), float(dep)]
        return
    sub_name = stix.cmap[sub_cp]
    sub = stix.glyph_metrics(sub_name, child)
    v = fmax(k("SubscriptShiftDown"), t["dep"] + k("SubscriptBaselineDropMin"))
    g = (u - sup["dep"]) - (sub["asc"] - v)
    gap = k("SubSuperscriptGapMin")
    if g < gap:
        v = v + (gap - g)
        psi = k("SuperscriptBottomMaxWithSubscript") - (u - sup["dep"])
        if psi > 0:
            u, v = u + psi, v - psi
    k1 = math_kern(stix, t_name, "TopRightMathKern", u, SIZE) + math_kern(stix, sup_name, "BottomLeftMathKern", u, child)
    k2 = math_kern(stix, t_name, "BottomRightMathKern", -v, SIZE) + math_kern(stix, sub_name, "TopLeftMathKern", -v, child)
    if text == "$T_B^A$":
        assert k1 != 0 and k2 != 0 and sup["adv"] + ti + k1 > sub["adv"] + k2
    if text == "$C_W^A$":
        assert math_kern(stix, sub_name, "TopLeftMathKern", -v, child) != 0 and sub["adv"] + k2 > sup["adv"] + ti + k1
    width = t["adv"] + fmax(sub["adv"] + k2, sup["adv"] + ti + k1) + k("SpaceAfterScript")
    assert got == [float(width), float(fmax(asc, sup["asc"] + u)), float(fmax(dep, sub["dep"] + v))]

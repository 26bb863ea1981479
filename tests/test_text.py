"""Scene text methods: shaping widths, vertical metrics and decorations against fontTools, missing-glyph
reports, argument errors and borrows."""

import math
import shutil
import subprocess
import threading

import numpy as np
import pytest
from fontTools.ttLib import TTFont

import _quenlark_core as q
from font_sandbox import DEJAVU, EMBEDDED, run

REGULAR = EMBEDDED / "LiberationSans-Regular.ttf"
f32 = np.float32


def expected_vmetrics(font, size):
    """The scaled metrics computed from the tables, in single precision as the readers define them."""
    upem = f32(font["head"].unitsPerEm)
    hhea = font["hhea"]
    os2 = font["OS/2"] if "OS/2" in font else None
    post = font["post"] if "post" in font else None
    if os2 is not None and os2.version >= 4 and os2.fsSelection & (1 << 7):
        asc, desc, gap = os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap
    else:
        asc, desc, gap = hhea.ascent, hhea.descent, hhea.lineGap
        if os2 is not None:
            if asc == 0:
                asc = os2.sTypoAscender or os2.usWinAscent
            if desc == 0:
                desc = os2.sTypoDescender or -os2.usWinDescent
            if hhea.ascent == 0 or hhea.descent == 0:
                gap = os2.sTypoLineGap if (os2.sTypoAscender or os2.sTypoDescender) else 0
    if post is not None:
        ul_pos, ul_thick = f32(post.underlinePosition), f32(post.underlineThickness)
    else:
        ul_pos, ul_thick = f32(-0.1) * upem, f32(0.05) * upem
    if os2 is not None:
        so_pos, so_size = f32(os2.yStrikeoutPosition), f32(os2.yStrikeoutSize)
    else:
        so_pos, so_size = f32(0.25) * upem, f32(0.05) * upem
    s = f32(size) / upem
    return (
        [float(f32(asc) * s), float(-(f32(desc) * s)), float(f32(gap) * s)],
        [float(-(ul_pos * s)), float(ul_thick * s), float(-(so_pos * s)), float(so_size * s)],
    )


METRICS = """
s = q.Scene(1, 1)
for size in SIZES:
    emit([list(s.font_vmetrics(size)), list(s.text_decorations(size))])
"""


@pytest.mark.parametrize("size", [10.0, 7.3, 0.0])
def test_embedded_regular_metrics_match_its_tables(tmp_path, size):
    (got,) = run(tmp_path, f"SIZES = [{size}]\n" + METRICS)
    assert got == list(expected_vmetrics(TTFont(REGULAR), size))


def test_embedded_regular_figures_at_size_10(tmp_path):
    (got,) = run(tmp_path, "SIZES = [10.0]\n" + METRICS)
    assert got == [
        [9.052734375, 2.119140625, 0.3271484375],
        [0.3271484375, 0.732421875, -2.587890625, 0.498046875],
    ]


def patched(name, edit):
    """A copy of the embedded regular face renamed to `name` and changed by edit(font)."""
    font = TTFont(REGULAR)
    for rec in font["name"].names:
        if rec.nameID in (1, 16):
            rec.string = name
        if rec.nameID == 6:
            rec.string = name.replace(" ", "")
    edit(font)
    return font


def set_typo_metrics(font):
    os2 = font["OS/2"]
    os2.version = 4
    os2.fsSelection |= 1 << 7
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = 1600, -500, 123


def zero_hhea(font):
    font["hhea"].ascent = 0
    font["hhea"].descent = 0


def zero_hhea_and_typo(font):
    zero_hhea(font)
    os2 = font["OS/2"]
    os2.sTypoAscender = os2.sTypoDescender = 0


def drop(tag):
    def edit(font):
        del font[tag]

    return edit


@pytest.mark.parametrize(
    "name, edit",
    [
        ("Typo Metrics", set_typo_metrics),
        ("Zero Hhea", zero_hhea),
        ("Zero Hhea Typo", zero_hhea_and_typo),
        ("No Post", drop("post")),
        ("No OS2", drop("OS/2")),
    ],
)
def test_patched_faces_follow_the_metric_rules(tmp_path, name, edit):
    font = patched(name, edit)
    path = tmp_path / "patched.ttf"
    font.save(path)
    saved = TTFont(path)
    snippet = f"q.set_sans_serif([{name!r}])\nemit(q.resolved_font_name())\nSIZES = [12.0]\n" + METRICS
    got = run(tmp_path, snippet, fonts=[path])
    assert got[0] == name
    assert got[1] == list(expected_vmetrics(saved, 12.0))


def test_face_without_head_table_is_not_offered(tmp_path):
    path = tmp_path / "nohead.ttf"
    font = patched("No Head", lambda f: None)
    font.save(path)
    # Cut the head table out of the table directory by renaming its tag.
    data = bytearray(path.read_bytes())
    at = data.find(b"head", 12, 12 + 16 * 40)
    data[at : at + 4] = b"hexd"
    path.write_bytes(bytes(data))
    got = run(
        tmp_path,
        'q.set_sans_serif(["No Head"]); emit(q.resolved_font_name()); emit(q.Scene(1, 1).measure_text("a", 10.0))',
        fonts=[path],
    )
    assert got[0] == "Liberation Sans"
    assert got[1] > 0


def advance_sum(font, text, size):
    cmap, hmtx = font.getBestCmap(), font["hmtx"]
    scale = f32(size) / f32(font["head"].unitsPerEm)
    total = f32(-0.0)
    for ch in text:
        total = f32(total + f32(hmtx[cmap[ord(ch)]][0]) * scale)
    return float(total)


def test_measure_text_sums_the_advances(tmp_path):
    # Digits have no kerning pairs, so the shaped advances are the hmtx ones.
    got = run(
        tmp_path,
        """
        s = q.Scene(1, 1)
        emit(s.measure_text("0123", 11.5))
        emit(s.measure_text("", 10.0))
        emit(str(s.measure_text("", 10.0)))
        emit(s.measure_text("0123", 11.5, font="BODY"))
        """,
    )
    expected = advance_sum(TTFont(REGULAR), "0123", 11.5)
    assert got[0] == expected
    assert got[1] == 0.0 and got[2] == "-0.0"
    assert got[3] == expected


def harfbuzz_width(path, text, size):
    """The advance sum of HarfBuzz's own default shaping of the text (Latin, left to right, no language),
    scaled and summed in single precision."""
    import uharfbuzz as hb

    blob = hb.Blob.from_file_path(str(path))
    face = hb.Face(blob)
    buf = hb.Buffer()
    buf.add_str(text)
    buf.direction, buf.script = "ltr", "Latn"
    hb.shape(hb.Font(face), buf)
    scale = f32(size) / f32(face.upem)
    total = f32(-0.0)
    for pos in buf.glyph_positions:
        total = f32(total + f32(f32(pos.x_advance) * scale))
    return float(total)


def test_measure_text_applies_the_default_features(tmp_path):
    # Kerning pairs and a combining mark: the width is the shaped one, not the sum of nominal advances.
    texts = ["AVATAR To Wa", "e\u0301te\u0301", "Yo, LT."]
    got = run(
        tmp_path,
        "s = q.Scene(1, 1)\n" + "".join(f"emit(s.measure_text({t!r}, 13.7))\n" for t in texts),
    )
    expected = [harfbuzz_width(REGULAR, t, 13.7) for t in texts]
    assert got == expected
    assert expected[0] != advance_sum(TTFont(REGULAR), "AVATAR To Wa", 13.7)


def test_selectors_pick_the_styled_body_faces(tmp_path):
    got = run(
        tmp_path,
        """
        s = q.Scene(1, 1)
        for sel in ("body", "body-bold", "body-italic", "body-bolditalic", "xx-oblique-bold", "mathbold"):
            emit(s.measure_text("0", 1000.0, font=sel))
        """,
    )
    fonts = [TTFont(EMBEDDED / f"LiberationSans-{s}.ttf") for s in ("Regular", "Bold", "Italic", "BoldItalic")]
    expected = [advance_sum(f, "0", 1000.0) for f in fonts] + [
        advance_sum(fonts[3], "0", 1000.0),
        advance_sum(fonts[1], "0", 1000.0),
    ]
    assert got == expected


@pytest.mark.skipif(not (DEJAVU / "DejaVuSans.ttf").exists(), reason="needs fonts-dejavu-core")
@pytest.mark.skipif(shutil.which("localedef") is None, reason="needs localedef (Debian locales)")
def test_shaping_ignores_the_process_locale(tmp_path):
    # Under a Serbian locale HarfBuzz would pick DejaVu's Serbian form of the Cyrillic be, which has another
    # advance; shaping must not take the language from the locale.
    locales = tmp_path / "locales"
    locales.mkdir()
    made = subprocess.run(
        ["localedef", "-i", "sr_RS", "-f", "UTF-8", str(locales / "sr_RS.UTF-8")], capture_output=True
    )
    if not (locales / "sr_RS.UTF-8").exists():
        pytest.skip(f"could not build a Serbian locale: {made.stderr!r}")
    dejavu = TTFont(DEJAVU / "DejaVuSans.ttf")
    snippet = """
    import locale
    emit(locale.setlocale(locale.LC_CTYPE))
    q.set_sans_serif(["DejaVu Sans"])
    emit(q.Scene(1, 1).measure_text("\\u0431", 2048.0))
    """
    env = {"LOCPATH": str(locales), "LC_ALL": "sr_RS.UTF-8"}
    got = run(tmp_path, snippet, fonts=[DEJAVU / "DejaVuSans.ttf"], env=env)
    assert got[0] == "sr_RS.UTF-8"
    assert got[1] == advance_sum(dejavu, "\u0431", 2048.0)


def test_missing_glyphs_reports(tmp_path):
    got = run(
        tmp_path,
        """
        s = q.Scene(1, 1)
        emit(s.missing_glyphs("Letters and spaces\\tand\\nlines"))
        emit(s.missing_glyphs("a\\U0010fffd b \\U0010fffd\\U0010fffd\\ue000"))
        emit(s.missing_glyphs("\\u2200", font="body"))
        emit(s.missing_glyphs(""))
        """,
    )
    assert got[0] == []
    assert got[1] == ["\U0010fffd", "\ue000"]
    assert got[2] == []  # the math font of the fallback list has it
    assert got[3] == []


# U+0108 is in Liberation Sans but not in Fira Math, so the fallback list (the math font alone here) lacks it.
C_CIRCUMFLEX = "\u0108"

# (platform, encoding, format) of each cmap subtable and whether the character map counts it as Unicode.
CMAP_CASES = [
    ([(0, 3, 4)], True),
    ([(0, 4, 12)], True),
    ([(3, 1, 4)], True),
    ([(3, 10, 12)], True),
    ([(3, 10, 13)], True),
    ([(3, 10, 4)], False),  # encoding 10 counts only in formats 12 and 13
    ([(3, 0, 4)], False),  # the symbol encoding
    ([(1, 0, 4)], False),  # the Macintosh platform
    ([(3, 0, 4), (3, 1, 4)], True),  # a later Unicode subtable still decides
]


def with_cmap(index, subtables):
    """The embedded regular face renamed, with the given subtables mapping the test character alone."""
    from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

    font = patched(f"Cmap Case {index}", lambda f: None)
    glyph = TTFont(REGULAR).getBestCmap()[ord(C_CIRCUMFLEX)]
    tables = []
    for platform, encoding, fmt in subtables:
        sub = CmapSubtable.newSubtable(fmt)
        sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
        sub.cmap = {ord(C_CIRCUMFLEX): glyph}
        tables.append(sub)
    font["cmap"].tables = tables
    return font


def test_missing_glyphs_reads_only_the_unicode_subtables(tmp_path):
    fonts = []
    for i, (subtables, _) in enumerate(CMAP_CASES):
        path = tmp_path / f"cmap{i}.ttf"
        with_cmap(i, subtables).save(path)
        saved = TTFont(path)
        assert [(t.platformID, t.platEncID, t.format) for t in saved["cmap"].tables] == subtables
        assert all(t.cmap for t in saved["cmap"].tables)
        fonts.append(path)
    assert ord(C_CIRCUMFLEX) not in TTFont(EMBEDDED / "FiraMath-Regular.otf").getBestCmap()
    got = run(
        tmp_path,
        f"""
        s = q.Scene(1, 1)
        for i in range({len(CMAP_CASES)}):
            q.set_sans_serif([f"Cmap Case {{i}}"])
            emit([q.resolved_font_name(), s.missing_glyphs({C_CIRCUMFLEX!r})])
        """,
        fonts=fonts,
    )
    assert got == [
        [f"Cmap Case {i}", [] if unicode else [C_CIRCUMFLEX]] for i, (_, unicode) in enumerate(CMAP_CASES)
    ]


class TestArguments:
    def setup_method(self):
        self.s = q.Scene(100, 100)

    @pytest.mark.parametrize(
        "call, error, message",
        [
            (lambda s: s.add_text("a", 0, "t", 10), TypeError, "argument 'x': "),
            (lambda s: s.add_text(0, 0, 5, 10), TypeError, "argument 'text': "),
            (lambda s: s.add_text(0, 0, "t", None), TypeError, "argument 'size': "),
            (lambda s: s.add_text(0, 0, "t", 10, color=None), TypeError, "argument 'color': "),
            (lambda s: s.add_text(0, 0, "t", 10, color=[0, 0, 0, 0]), TypeError, "argument 'color': "),
            (
                lambda s: s.add_text(0, 0, "t", 10, color=(0, 0, 0)),
                ValueError,
                "expected tuple of length 4, but got tuple of length 3",
            ),
            (lambda s: s.add_text(0, 0, "t", 10, color=(0, 0, 256, 0)), OverflowError, ""),
            (lambda s: s.add_text(0, 0, "t", 10, font=1), TypeError, "argument 'font': "),
            (lambda s: s.measure_text(b"t", 10), TypeError, "argument 'text': "),
            (lambda s: s.font_vmetrics("10"), TypeError, "argument 'size': "),
            (lambda s: s.text_decorations(10, font=None), TypeError, "argument 'font': "),
            (lambda s: s.missing_glyphs(["a"]), TypeError, "argument 'text': "),
            (lambda s: s.missing_glyphs(), TypeError, "Scene.missing_glyphs() missing 1 required positional argument: 'text'"),
        ],
    )
    def test_conversion_errors(self, call, error, message):
        with pytest.raises(error) as err:
            call(self.s)
        assert message in str(err.value)
        if error is not TypeError:
            assert "argument" not in str(err.value)

    def test_signatures(self):
        assert q.Scene.add_text.__text_signature__ == '($self, x, y, text, size, color=..., font="body")'
        assert q.Scene.measure_text.__text_signature__ == '($self, text, size, font="body")'
        assert q.Scene.font_vmetrics.__text_signature__ == '($self, size, font="body")'
        assert q.Scene.text_decorations.__text_signature__ == '($self, size, font="body")'
        assert q.Scene.missing_glyphs.__text_signature__ == '($self, text, font="body")'

    def test_results_and_keywords(self):
        assert self.s.add_text(x=1.0, y=2.0, text="Hi \u2200", size=12.0, color=(1, 2, 3, 4), font="body") is None
        assert self.s.add_text(0, 0, "", 10) is None
        assert self.s.add_text(float("nan"), -5, "line\nfeed", -3.0, font="Body-Bold") is None
        vm = self.s.font_vmetrics(size=20.0)
        assert isinstance(vm, tuple) and len(vm) == 3 and all(isinstance(v, float) for v in vm)
        dec = self.s.text_decorations(20.0)
        assert len(dec) == 4 and dec[0] > 0 and dec[2] < 0
        assert self.s.font_vmetrics(20.0) == tuple(2 * v for v in self.s.font_vmetrics(10.0))
        assert self.s.font_vmetrics(0.0) == (0.0, 0.0, 0.0)
        assert math.isfinite(self.s.measure_text("abc", 10.0))


class TestBorrows:
    def test_measure_inside_add_text_conversion(self):
        s = q.Scene(10, 10)

        class Sneaky:
            def __float__(self):
                s.measure_text("a", 10.0)
                return 1.0

        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            s.add_text(Sneaky(), 0, "a", 10.0)
        assert s.add_text(0, 0, "a", 10.0) is None  # the borrow was released

    @pytest.mark.parametrize("method", ["measure_text", "font_vmetrics", "text_decorations"])
    def test_drawing_inside_a_measurement(self, method):
        s = q.Scene(10, 10)

        class SneakySize:
            def __float__(self):
                s.add_text(0, 0, "a", 10.0)
                return 10.0

        args = ("a", SneakySize()) if method == "measure_text" else (SneakySize(),)
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            getattr(s, method)(*args)
        assert getattr(s, method)(*args[:-1], 10.0) is not None

    def test_concurrent_text_calls_share_the_caches(self):
        errors = []

        def work():
            try:
                s = q.Scene(10, 10)
                for _ in range(50):
                    s.add_text(0, 0, "Concurrent \u2200 text", 10.0)
                    s.measure_text("abc", 10.0)
                    s.font_vmetrics(10.0)
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert errors == []


@pytest.mark.parametrize(
    "selector, font_file",
    [("body", "LiberationSans-Regular.ttf"), ("body-bold", "LiberationSans-Bold.ttf"), ("math", "FiraMath-Regular.otf")],
)
def test_text_is_drawn_where_its_outline_lies(tmp_path, selector, font_file):
    """Renders one large glyph (TrueType and CFF outlines) and compares the inked box with the glyph's
    bounds computed by fontTools."""
    import io

    from fontTools.pens.boundsPen import BoundsPen
    from PIL import Image

    x0, y0, size = 20.0, 80.0, 60.0
    (png_hex,) = run(
        tmp_path,
        f"""
        s = q.Scene(120, 100)
        s.add_text({x0}, {y0}, "H", {size}, font={selector!r})
        emit(s.to_png(72.0).hex())
        """,
    )
    image = np.asarray(Image.open(io.BytesIO(bytes.fromhex(png_hex))).convert("L"), dtype=np.int32)
    ys, xs = np.nonzero(image < 128)
    assert len(xs) > 50

    font = TTFont(EMBEDDED / font_file)
    glyphs = font.getGlyphSet()
    pen = BoundsPen(glyphs)
    glyphs[font.getBestCmap()[ord("H")]].draw(pen)
    x_min, y_min, x_max, y_max = pen.bounds
    scale = size / font["head"].unitsPerEm
    # Pixel centres of half-covered edge pixels lie within one pixel of the outline's bounds.
    assert abs(xs.min() - (x0 + x_min * scale)) <= 1.0
    assert abs(xs.max() + 1 - (x0 + x_max * scale)) <= 1.0
    assert abs(ys.min() - (y0 - y_max * scale)) <= 1.0
    assert abs(ys.max() + 1 - (y0 - y_min * scale)) <= 1.0

"""Delimiters and radical signs taller than every vertical variant are built from the MATH table's glyph
assembly. The expected assemblies are laid out here from what fontTools reads in the same font files: the
fewest copies of the extenders that reach the size with MinConnectorOverlap at every joint, then each joint's
overlap between MinConnectorOverlap and the connectors of the two parts it joins, shared out as evenly as the
joints allow, so that the assembly is exactly as long as asked wherever its parts can be. A sign is one
outline: its parts' contours (copies of a bar-shaped extender that reach one another make one bar), and for
a radical the rule's rectangle after them, all turning one way, so that a translucent sign is filled once
where its parts overlap. The drawings are checked in SVG, PNG and PDF renderings.

Each scenario runs in a fresh interpreter that sees no host fonts (the font set is process-wide, and under
"sans" digits come from the body face, here the embedded Liberation Sans)."""

import base64
import io
import itertools
import re
import shutil
from pathlib import Path

import numpy as np
import pytest
from fontTools.pens.recordingPen import RecordingPen
from PIL import Image

from font_sandbox import run
from test_math import Face, MathConstants
from test_pdf_export import Pdf
from test_svg_export import rsvg_pixels, well_formed

FONTS = {"sans": "FiraMath-Regular.otf", "stix": "STIXTwoMath-Regular.otf"}
SIZE = 10.0
X0, Y0 = 20.0, 120.0
EIGHT_ROWS = "\\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\\\ 7 \\\\ 8 \\end{matrix}"
# Within this many points a drawn edge matches the model: SVG writes three decimals.
EDGE = 2e-3
MAX_PARTS = 1024


def share(wanted, rooms):
    """Overlaps for joints whose rooms are (least, most), adding up to `wanted` where they can: every joint
    takes one common level, or the end of its room when the level lies beyond it."""
    def total(level):
        return sum(min(m, max(lo, level)) for lo, m in rooms)

    if not rooms:
        return []
    lo, hi = min(r[0] for r in rooms), max(r[1] for r in rooms)
    for _ in range(100):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if total(mid) < wanted else (lo, mid)
    return [min(m, max(least, hi)) for least, m in rooms]


def room(construction, end, start):
    """The (least, most) overlap of a joint between a part ending with the connector `end` and one starting
    with `start`: no more than the shorter connector, at least MinConnectorOverlap where they allow it."""
    most = min(end, start)
    return min(construction.min_overlap, most), most


class Construction:
    """The vertical construction of one character, as fontTools reads it, in points at `size`."""

    def __init__(self, file, ch, size=SIZE):
        self.face = Face(file)
        variants = self.face.font["MATH"].table.MathVariants
        self.size = size
        self.s = size / float(self.face.upem)
        self.min_overlap = variants.MinConnectorOverlap * self.s
        name = self.face.cmap[ord(ch)]
        record = variants.VertGlyphConstruction[variants.VertGlyphCoverage.glyphs.index(name)]
        self.variants = [(r.VariantGlyph, r.AdvanceMeasurement * self.s) for r in record.MathGlyphVariantRecord]
        self.largest = self.variants[-1][1]
        self.parts = [(p.glyph, p.StartConnectorLength * self.s, p.EndConnectorLength * self.s,
                       p.FullAdvance * self.s, bool(p.PartFlags & 1)) for p in record.GlyphAssembly.PartRecords]

    def lay_out(self, target):
        """The parts from bottom to top as (glyph, offset, advance, start, end) and the overlap of each joint:
        the fewest copies of the extenders that reach the target with the least overlap (no more parts than
        the limit), then the joints' overlaps as `share` gives them."""
        least = 0 if any(not p[4] for p in self.parts) else 1
        extenders = sum(p[4] for p in self.parts)
        cap = max(least, (MAX_PARTS - (len(self.parts) - extenders)) // extenders)
        for repeats in itertools.count(least):
            sequence = [p for p in self.parts for _ in range(repeats if p[4] else 1)]
            total = sum(p[3] for p in sequence)
            rooms = [room(self, below[2], above[1]) for below, above in zip(sequence, sequence[1:])]
            if total - sum(r[0] for r in rooms) >= target or repeats == cap:
                break
        overlaps = share(total - target, rooms)
        offsets = itertools.accumulate([0.0] + [p[3] - o for p, o in zip(sequence, overlaps)])
        return [(p[0], y, p[3], p[1], p[2]) for p, y in zip(sequence, offsets)], overlaps

    def ink(self, glyph):
        """xMin, yMin, xMax, yMax of a glyph's outline in points."""
        m = self.face.glyph_metrics(glyph, self.size)
        return float(m["xmin"]), float(m["bottom"]), float(m["xmax"]), float(m["top"])

    def advance(self, glyph):
        return self.face.font["hmtx"][glyph][0] * self.s

    def contours(self, glyph):
        """Each contour's box (x0, y0, x1, y1) in points, y up, and whether every contour is an upright
        rectangle as tall as the glyph's ink."""
        pen = RecordingPen()
        self.face.glyphs[glyph].draw(pen)
        contours, points, lines_only = [], [], True
        for op, args in pen.value + [("moveTo", ())]:
            if op == "moveTo" and points:
                contours.append((points, lines_only))
                points, lines_only = [], True
            lines_only = lines_only and op in ("moveTo", "lineTo", "closePath", "endPath")
            points.extend(args)
        every = [p for pts, _ in contours for p in pts]
        bottom, top = min(p[1] for p in every), max(p[1] for p in every)
        boxes, bars = [], True
        for pts, lines in contours:
            xs, ys = [p[0] for p in pts], [p[1] for p in pts]
            corners = list(dict.fromkeys(pts))
            rectangle = lines and len(corners) == 4 and len(set(xs)) == 2 and len(set(ys)) == 2 and all(
                (a[0] == b[0]) != (a[1] == b[1]) for a, b in zip(corners, corners[1:] + corners[:1]))
            bars = bars and rectangle and min(ys) == bottom and max(ys) == top
            boxes.append((min(xs) * self.s, min(ys) * self.s, max(xs) * self.s, max(ys) * self.s))
        return boxes, bars

    def drawn_boxes(self, parts, bottom, x):
        """The contour boxes (x0, y0, x1, y1, page coordinates, y down) of the parts drawn with the first
        part's ink bottom `bottom` points above the baseline Y0 and the glyph origins at x; copies of a bar
        that reach one another are one bar from the lowest copy's bottom to the highest one's top."""
        boxes = []
        i = 0
        while i < len(parts):
            glyph, offset = parts[i][0], parts[i][1]
            contours, bars = self.contours(glyph)
            _, ink_bottom, _, ink_top = self.ink(glyph)
            j = i
            while bars and j + 1 < len(parts) and parts[j + 1][0] == glyph and \
                    parts[j + 1][1] - parts[j][1] <= ink_top - ink_bottom:
                j += 1
            stretch = parts[j][1] - offset
            for x0, y0, x1, y1 in contours:
                low = bottom + offset + (y0 - ink_bottom)
                high = bottom + offset + (y1 - ink_bottom) + stretch
                boxes.append((x + x0, Y0 - high, x + x1, Y0 - low))
            i = j + 1
        return sorted(boxes)

    def height(self, target):
        """The sign's ink height for a target: the first variant that reaches it, else the assembly."""
        for glyph, measure in self.variants:
            if measure >= target:
                _, y0, _, y1 = self.ink(glyph)
                return y1 - y0
        parts, _ = self.lay_out(target)
        return max(offset + self.ink(glyph)[3] - self.ink(glyph)[1] for glyph, offset, *_ in parts)


def check_overlaps(construction, parts, overlaps, target):
    """Every joint shares no more than the shorter connector of its two parts and at least
    MinConnectorOverlap where they allow that much; the assembly is as long as the target when its joints
    allow it, else as short as they allow."""
    assert len(overlaps) == len(parts) - 1
    rooms = [room(construction, below[4], above[3]) for below, above in zip(parts, parts[1:])]
    for overlap, (least, most) in zip(overlaps, rooms):
        assert least - 1e-9 <= overlap <= most + 1e-9
        assert least == pytest.approx(min(construction.min_overlap, most))
    length = parts[-1][1] + parts[-1][2]
    shortest = sum(p[2] for p in parts) - sum(most for _, most in rooms)
    assert length == pytest.approx(max(target, shortest), abs=1e-6)


def contour_boxes(d):
    """The box (x0, y0, x1, y1) of every contour of an SVG path, in order, and its signed area (shoelace
    over its points, y down)."""
    out = []
    for contour in re.findall(r"M[^M]*", d):
        values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", contour)]
        xs, ys = values[0::2], values[1::2]
        area = sum(xa * yb - xb * ya for xa, ya, xb, yb in zip(xs, ys, xs[1:] + xs[:1], ys[1:] + ys[:1]))
        out.append(((min(xs), min(ys), max(xs), max(ys)), area))
    return out


def paths(svg):
    return re.findall(r'<path d="([^"]*)"', svg)


def drawn(tmp_path, fontset, texts, exports=("svg",), size=SIZE, color=None, dpi=144.0):
    """Measures each text at `size` and draws the last one at (X0, Y0); returns the measures and the exports."""
    colour = "" if color is None else f", {tuple(color)!r}"
    (result,) = run(
        tmp_path,
        f"""
        import base64
        q.set_mathtext_fontset({fontset!r})
        s = q.Scene(240, 240)
        out = {{"boxes": [list(s.measure_math(t, {size})) for t in {texts!r}]}}
        s.add_math({X0}, {Y0}, {texts[-1]!r}, {size}{colour})
        for kind in {list(exports)!r}:
            data = s.to_svg({dpi}) if kind == "svg" else s.to_png({dpi}) if kind == "png" else s.to_pdf()
            out[kind] = data if kind == "svg" else base64.b64encode(data).decode()
        emit(out)
        """,
    )
    return result


def assert_boxes_match(drawn_boxes, model_boxes):
    assert len(drawn_boxes) == len(model_boxes)
    for got, want in zip(sorted(drawn_boxes), model_boxes):
        assert got == pytest.approx(want, abs=EDGE)


@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("left, right", [("|", "|"), ("\\Vert", "\\Vert"), ("(", ")"), ("\\lceil", "\\rceil"),
                                         ("\\{", "\\}")])
def test_delimiter_beyond_its_variants_is_one_outline_of_its_assembly_around_the_body(tmp_path, fontset, left,
                                                                                      right):
    fenced = f"$\\left{left} {EIGHT_ROWS} \\right{right}$"
    got = drawn(tmp_path, fontset, [f"${EIGHT_ROWS}$", fenced])
    (bw, ba, bd), (width, ascent, depth) = got["boxes"]
    k = MathConstants(FONTS[fontset])
    a = float(k("AxisHeight"))
    h = max(ba - a, bd + a)
    chars = {"|": "|", "\\Vert": "\u2016", "(": "(", ")": ")", "\\lceil": "\u2308", "\\rceil": "\u2309",
             "\\{": "{", "\\}": "}"}
    signs = paths(got["svg"])  # the digits are text: every path is a sign
    assert len(signs) == 2
    gap = 0.05 * SIZE
    x = X0
    for command, d in zip((left, right), signs):
        construction = Construction(FONTS[fontset], chars[command])
        assert 2 * h > construction.largest  # no variant serves
        parts, overlaps = construction.lay_out(2 * h)
        check_overlaps(construction, parts, overlaps, 2 * h)
        top = construction.height(2 * h)
        contours = contour_boxes(d)
        assert_boxes_match([box for box, _ in contours], construction.drawn_boxes(parts, a - top / 2, x))
        # Every contour turns the same way.
        assert len({area > 0 for _, area in contours}) == 1
        # The delimiter covers the body above and below, to within the one unit that the ink of some parts
        # lacks of their advance; the measured box holds it.
        unit = construction.s
        assert Y0 - min(box[1] for box, _ in contours) >= ba - unit - EDGE
        assert max(box[3] for box, _ in contours) - Y0 >= bd - unit - EDGE
        assert ascent == pytest.approx(max(ba, a + top / 2), abs=1e-4)
        assert depth == pytest.approx(max(bd, top / 2 - a), abs=1e-4)
        sign_advance = max(construction.advance(p[0]) for p in parts)
        x = x + sign_advance + (gap + bw + gap if x == X0 else 0.0)
    assert width == pytest.approx(x - X0, abs=1e-4)


def rows(n):
    return "\\begin{matrix}" + " \\\\ ".join(["x"] * n) + "\\end{matrix}"


DELIMITERS = {"\\Vert": "\u2016", "|": "|", "\\lceil": "\u2308", "(": "(", "\\{": "{"}


@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_delimiters_around_one_to_twelve_rows_are_as_tall_as_their_variants_and_assemblies_allow(tmp_path,
                                                                                                fontset):
    texts = [f"${rows(n)}$" for n in range(1, 13)]
    texts += [f"$\\left{d} {rows(n)} \\right.$" for d in DELIMITERS for n in range(1, 13)]
    (result,) = run(tmp_path, f"""
        q.set_mathtext_fontset({fontset!r})
        s = q.Scene(10, 10)
        emit([list(s.measure_math(t, {SIZE})) for t in {texts!r}])
    """)
    bodies, fenced = result[:12], result[12:]
    a = float(MathConstants(FONTS[fontset])("AxisHeight"))
    assembled = 0
    for i, (command, ch) in enumerate(DELIMITERS.items()):
        construction = Construction(FONTS[fontset], ch)
        for n, (_, ba, bd) in enumerate(bodies, start=1):
            target = 2 * max(ba - a, bd + a)
            _, ascent, depth = fenced[12 * i + n - 1]
            # The delimiter is centred on the axis; it holds the body but for the unit that the ink of some
            # parts lacks of their advance.
            top = construction.height(target)
            assert top >= target - 2 * construction.s
            assert (ascent, depth) == pytest.approx((max(ba, a + top / 2), max(bd, top / 2 - a)), abs=1e-3), \
                (command, n)
            if target > construction.largest:
                assembled += 1
                parts, overlaps = construction.lay_out(target)
                check_overlaps(construction, parts, overlaps, target)
    assert assembled >= 20


@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_radical_beyond_its_variants_is_one_outline_with_its_rule(tmp_path, fontset):
    got = drawn(tmp_path, fontset, [f"${EIGHT_ROWS}$", f"$\\sqrt{{{EIGHT_ROWS}}}$"])
    (bw, ba, bd), (width, ascent, depth) = got["boxes"]
    k = MathConstants(FONTS[fontset])
    g, t, e = (float(k(n)) for n in ("RadicalVerticalGap", "RadicalRuleThickness", "RadicalExtraAscender"))
    construction = Construction(FONTS[fontset], "\u221a")
    target = ba + bd + g + t
    assert target > construction.largest

    (d,) = paths(got["svg"])  # sign and rule; the digits are text
    *sign, (rule, rule_area) = contour_boxes(d)
    rule_top = ba + g + t
    parts, overlaps = construction.lay_out(target)
    check_overlaps(construction, parts, overlaps, target)
    top = construction.height(target)
    assert_boxes_match([box for box, _ in sign], construction.drawn_boxes(parts, rule_top - top, X0))
    # Exactly as tall as asked: from the top of the rule to the bottom of the radicand.
    assert Y0 - min(box[1] for box, _ in sign) == pytest.approx(rule_top, abs=EDGE)
    assert max(box[3] for box, _ in sign) - Y0 == pytest.approx(bd, abs=construction.s + EDGE)
    sign_advance = max(construction.advance(p[0]) for p in parts)
    assert rule == pytest.approx((X0 + sign_advance, Y0 - rule_top, X0 + sign_advance + bw, Y0 - (ba + g)),
                                 abs=EDGE)
    # The rule turns as the sign's contours do, so that where they overlap they are filled once.
    assert {area > 0 for _, area in sign} == {rule_area > 0}
    assert (width, ascent, depth) == pytest.approx((sign_advance + bw, rule_top + e, bd), abs=1e-4)


@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_radical_of_one_glyph_and_its_rule_turn_one_way(tmp_path, fontset):
    got = drawn(tmp_path, fontset, ["$\\sqrt{x}$"])
    (d,) = paths(got["svg"])
    *sign, (_, rule_area) = contour_boxes(d)
    assert {area > 0 for _, area in sign} == {rule_area > 0}


# The body of the first case of the report that asked for assemblies: at size 20 in "stix" the bars were
# a third of its height.
FRACTION = "\\frac{\\frac{a}{b}}{\\frac{c}{d}}"


def ink_rows(pixels, x_lo, x_hi):
    """First and last row with dark ink between two pixel columns."""
    dark = pixels[:, int(x_lo):int(np.ceil(x_hi)), :3].max(axis=2) < 128
    found = np.nonzero(dark.any(axis=1))[0]
    return found.min(), found.max()


@pytest.mark.parametrize("kind", ["png", "svg", "pdf"])
def test_every_export_draws_the_assembled_bars_over_the_whole_body(tmp_path, kind):
    fenced = f"$\\left|{FRACTION}\\right|$"
    got = drawn(tmp_path, "stix", [f"${FRACTION}$", fenced], exports=(kind,))
    (_, ba, bd), (width, _, _) = got["boxes"]
    k = MathConstants(FONTS["stix"])
    a = float(k("AxisHeight"))
    h = max(ba - a, bd + a)
    bar = Construction(FONTS["stix"], "|")
    parts, _ = bar.lay_out(2 * h)
    assert 2 * h > bar.largest and len(parts) > 2
    rules = 3  # of the three fractions

    scale = 2.0  # pixels per point at 144 dpi
    if kind == "png":
        pixels = np.asarray(Image.open(io.BytesIO(base64.b64decode(got["png"]))).convert("RGB")).astype(int)
    elif kind == "svg":
        well_formed(got["svg"])
        assert len(re.findall(r"<path ", got["svg"])) == 2 + rules  # one outline per sign
        pixels = rsvg_pixels(got["svg"], 480, 480)
        pixels = np.where(pixels[..., 3:] == 0, 255, pixels[..., :3])  # unpainted is transparent
    else:
        pdf = Pdf(base64.b64decode(got["pdf"]), tmp_path)
        assert len(re.findall(r"^f$", pdf.content(), re.M)) == 2 + rules  # non-zero fills, one per sign
        pixels = pdf.render(dpi=144)

    advance = bar.advance(parts[0][0])
    for x in (X0, X0 + width - advance):
        first, last = ink_rows(pixels, x * scale, (x + advance) * scale)
        # The bars reach from the axis less h to the axis plus h, to within a pixel of anti-aliasing.
        assert first == pytest.approx((Y0 - a - h) * scale, abs=1.5)
        assert last == pytest.approx((Y0 - a + h) * scale, abs=1.5)


# At 1e-3 points the script is floored at 4 points, thousands of times the delimiters' own size: each
# assembly stops at its part limit (1024) and copies of its extender make one bar, not a thousand outlines.
@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_delimiters_of_a_tiny_size_around_a_floored_script_stop_at_the_part_limit(tmp_path, fontset):
    size = 1e-3
    got = drawn(tmp_path, fontset, ["$x^{2}$", "$\\left( x^{2} \\right)$"], size=size)
    (_, ba, bd), _ = got["boxes"]
    a = float(MathConstants(FONTS[fontset])("AxisHeight")) * size / SIZE
    signs = paths(got["svg"])  # the letters are text: every path is a delimiter
    assert len(signs) == 2
    construction = Construction(FONTS[fontset], "(", size)
    parts, _ = construction.lay_out(2 * max(ba - a, bd + a))
    assert len(parts) == MAX_PARTS
    for d in signs:
        contours = contour_boxes(d)
        assert len(contours) <= 4  # two hooks and one bar
        top = max(box[3] for box, _ in contours) - min(box[1] for box, _ in contours)
        assert top == pytest.approx(construction.height(2 * max(ba - a, bd + a)), abs=EDGE)


# One layer of (0, 0, 160, 110) over white.
TRANSLUCENT = (0, 0, 160, 110)
ONE_LAYER = 255 - 255 * TRANSLUCENT[3] / 255
SIX_ROWS = "\\begin{matrix} 1 \\\\ 2 \\\\ 3 \\\\ 4 \\\\ 5 \\\\ 6 \\end{matrix}"
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


@pytest.mark.parametrize("kind", ["png", "svg", "pdf"])
@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("text", [f"$\\left( {SIX_ROWS} \\right)$", f"$\\sqrt{{{SIX_ROWS}}}$"],
                         ids=["parentheses", "radical"])
def test_a_translucent_grown_sign_is_filled_once_where_its_parts_overlap(tmp_path, kind, fontset, text):
    if kind == "svg" and CHROMIUM is None:
        pytest.skip("chromium is not installed")
    dpi = 300
    got = drawn(tmp_path, fontset, [text], exports=(kind,), color=TRANSLUCENT, dpi=float(dpi))
    side = round(240 * dpi / 72)
    if kind == "png":
        pixels = np.asarray(Image.open(io.BytesIO(base64.b64decode(got["png"]))).convert("RGB")).astype(int)
    elif kind == "svg":
        from test_svg_browser import chromium_pixels

        svg = tmp_path / "sign.svg"
        svg.write_text(well_formed(got["svg"]), encoding="utf-8")
        pixels = chromium_pixels(svg, side, side, tmp_path)
    else:
        pixels = Pdf(base64.b64decode(got["pdf"]), tmp_path).render(dpi=dpi)
    red = pixels[..., 0]
    # The sign is drawn: a long run of one layer of the colour down its stem.
    one_layer = np.abs(red - ONE_LAYER) <= 3
    assert one_layer.sum(axis=0).max() * 72 / dpi > 30
    # Nowhere two layers: no pixel is darker than one layer (two would give about 82 in red).
    assert red.min() >= ONE_LAYER - 4, np.argwhere(red < ONE_LAYER - 4)[:5]

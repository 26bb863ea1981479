"""Delimiters and radical signs taller than every vertical variant are built from the MATH table's glyph
assembly. The expected assemblies are laid out here from what fontTools reads in the same font files and
compared with the outlines drawn in SVG (one path per part), then checked in PNG, SVG and PDF renderings.

Each scenario runs in a fresh interpreter that sees no host fonts (the font set is process-wide, and under
"sans" digits come from the body face, here the embedded Liberation Sans)."""

import base64
import io
import itertools
import re
import subprocess

import numpy as np
import pytest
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


class Construction:
    """The vertical construction of one character, as fontTools reads it, in points at SIZE."""

    def __init__(self, file, ch):
        self.face = Face(file)
        variants = self.face.font["MATH"].table.MathVariants
        self.s = SIZE / float(self.face.upem)
        self.min_overlap = variants.MinConnectorOverlap * self.s
        name = self.face.cmap[ord(ch)]
        record = variants.VertGlyphConstruction[variants.VertGlyphCoverage.glyphs.index(name)]
        self.largest = record.MathGlyphVariantRecord[-1].AdvanceMeasurement * self.s
        self.parts = [(p.glyph, p.StartConnectorLength * self.s, p.EndConnectorLength * self.s,
                       p.FullAdvance * self.s, bool(p.PartFlags & 1)) for p in record.GlyphAssembly.PartRecords]

    def lay_out(self, target):
        """The parts from bottom to top as (glyph, offset, advance, start, end) and the overlap: the fewest
        copies of the extenders that reach the target with the least overlap, then one overlap for every
        joint, as much as reaching the target exactly takes and the connectors allow."""
        least = 0 if any(not p[4] for p in self.parts) else 1
        for repeats in itertools.count(least):
            sequence = [p for p in self.parts for _ in range(repeats if p[4] else 1)]
            total = sum(p[3] for p in sequence)
            if total - self.min_overlap * (len(sequence) - 1) >= target:
                break
        joints = list(zip(sequence, sequence[1:]))
        most = min(min(below[2], above[1]) for below, above in joints)
        overlap = max(self.min_overlap, min(most, (total - target) / len(joints)))
        offsets = itertools.accumulate([0.0] + [p[3] - overlap for p in sequence[:-1]])
        return [(p[0], y, p[3], p[1], p[2]) for p, y in zip(sequence, offsets)], overlap

    def ink(self, glyph):
        """xMin, yMin, xMax, yMax of a glyph's outline in points."""
        m = self.face.glyph_metrics(glyph, SIZE)
        return float(m["xmin"]), float(m["bottom"]), float(m["xmax"]), float(m["top"])

    def advance(self, glyph):
        return self.face.font["hmtx"][glyph][0] * self.s


def path_boxes(svg):
    """The bounding box (x0, y0, x1, y1, y down) of every path's points, in document order."""
    boxes = []
    for d in re.findall(r'<path d="([^"]*)"', svg):
        values = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", d)]
        xs, ys = values[0::2], values[1::2]
        boxes.append((min(xs), min(ys), max(xs), max(ys)))
    return boxes


def drawn(tmp_path, fontset, texts, exports=("svg",)):
    """Measures each text at SIZE and draws the last one at (X0, Y0); returns the measures and the exports."""
    (result,) = run(
        tmp_path,
        f"""
        import base64
        q.set_mathtext_fontset({fontset!r})
        s = q.Scene(240, 240)
        out = {{"boxes": [list(s.measure_math(t, {SIZE})) for t in {texts!r}]}}
        s.add_math({X0}, {Y0}, {texts[-1]!r}, {SIZE})
        for kind in {list(exports)!r}:
            data = s.to_svg() if kind == "svg" else s.to_png(144.0) if kind == "png" else s.to_pdf()
            out[kind] = data if kind == "svg" else base64.b64encode(data).decode()
        emit(out)
        """,
    )
    return result


def check_stack(construction, boxes, bottom, x_origin, target):
    """The drawn parts (boxes in drawing order) are the model's parts standing on one another from
    `bottom` (y up from the baseline) with one overlap; returns the model's (parts, overlap)."""
    parts, overlap = construction.lay_out(target)
    assert len(boxes) == len(parts)
    assert construction.min_overlap <= overlap <= min(min(p[4], q[3]) for p, q in zip(parts, parts[1:]))
    for (glyph, offset, _, _, _), (x0, y0, x1, y1) in zip(parts, boxes):
        x_min, y_min, x_max, y_max = construction.ink(glyph)
        # The part's lowest outline point stands at its place in the assembly.
        assert Y0 - y1 == pytest.approx(bottom + offset, abs=EDGE)
        assert y1 - y0 == pytest.approx(y_max - y_min, abs=EDGE)
        assert (x0, x1) == pytest.approx((x_origin + x_min, x_origin + x_max), abs=EDGE)
    # Measured on the drawing: every joint shares the same length, within the connectors.
    for (_, _, advance, _, end), (_, _, _, start, _), below, above in zip(parts, parts[1:], boxes, boxes[1:]):
        shared = (Y0 - below[3]) + advance - (Y0 - above[3])
        assert shared == pytest.approx(overlap, abs=2 * EDGE)
        assert construction.min_overlap - 2 * EDGE <= shared <= min(end, start) + 2 * EDGE
    return parts, overlap


def ink_top(construction, parts):
    return max(offset + construction.ink(glyph)[3] - construction.ink(glyph)[1] for glyph, offset, *_ in parts)


@pytest.mark.parametrize("fontset", ["sans", "stix"])
@pytest.mark.parametrize("left, right", [("|", "|"), ("\\Vert", "\\Vert"), ("(", ")")])
def test_delimiter_beyond_its_variants_is_assembled_around_the_body(tmp_path, fontset, left, right):
    fenced = f"$\\left{left} {EIGHT_ROWS} \\right{right}$"
    got = drawn(tmp_path, fontset, [f"${EIGHT_ROWS}$", fenced])
    (bw, ba, bd), (width, ascent, depth) = got["boxes"]
    k = MathConstants(FONTS[fontset])
    a = float(k("AxisHeight"))
    h = max(ba - a, bd + a)
    chars = {"|": "|", "\\Vert": "\u2016", "(": "(", ")": ")"}
    boxes = path_boxes(got["svg"])  # the digits are text: every path is a delimiter part
    middle = X0 + width / 2
    sides = [[b for b in boxes if b[2] < middle], [b for b in boxes if b[0] > middle]]
    assert len(sides[0]) + len(sides[1]) == len(boxes)
    gap = 0.05 * SIZE
    x = X0
    for command, drawn_parts in zip((left, right), sides):
        construction = Construction(FONTS[fontset], chars[command])
        assert 2 * h > construction.largest  # no variant serves
        parts, _ = construction.lay_out(2 * h)
        top = ink_top(construction, parts)
        sign_advance = max(construction.advance(p[0]) for p in parts)
        check_stack(construction, drawn_parts, a - top / 2, x, 2 * h)
        # The delimiter covers the body above and below, to within the one unit that the ink of some parts
        # lacks of their advance; the measured box holds it.
        unit = construction.s
        assert Y0 - min(b[1] for b in drawn_parts) >= ba - unit - EDGE
        assert max(b[3] for b in drawn_parts) - Y0 >= bd - unit - EDGE
        assert ascent == pytest.approx(max(ba, a + top / 2), abs=1e-4)
        assert depth == pytest.approx(max(bd, top / 2 - a), abs=1e-4)
        x = x + sign_advance + (gap + bw + gap if x == X0 else 0.0)
    assert width == pytest.approx(x - X0, abs=1e-4)


@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_radical_beyond_its_variants_is_assembled_from_rule_to_radicand_bottom(tmp_path, fontset):
    got = drawn(tmp_path, fontset, [f"${EIGHT_ROWS}$", f"$\\sqrt{{{EIGHT_ROWS}}}$"])
    (bw, ba, bd), (width, ascent, depth) = got["boxes"]
    k = MathConstants(FONTS[fontset])
    g, t, e = (float(k(n)) for n in ("RadicalVerticalGap", "RadicalRuleThickness", "RadicalExtraAscender"))
    construction = Construction(FONTS[fontset], "\u221a")
    target = ba + bd + g + t
    assert target > construction.largest

    *sign, rule = path_boxes(got["svg"])  # the sign's parts, then the rule
    rule_top = ba + g + t
    top = ink_top(construction, construction.lay_out(target)[0])
    parts, _ = check_stack(construction, sign, rule_top - top, X0, target)
    # Exactly as tall as asked: from the top of the rule to the bottom of the radicand.
    assert Y0 - min(b[1] for b in sign) == pytest.approx(rule_top, abs=EDGE)
    assert max(b[3] for b in sign) - Y0 == pytest.approx(bd, abs=construction.s + EDGE)
    sign_advance = max(construction.advance(p[0]) for p in parts)
    assert rule == pytest.approx((X0 + sign_advance, Y0 - rule_top, X0 + sign_advance + bw, Y0 - (ba + g)),
                                 abs=EDGE)
    assert (width, ascent, depth) == pytest.approx((sign_advance + bw, rule_top + e, bd), abs=1e-4)


# The body of the first case of the report that asked for assemblies: at size 20 in "stix" the bars were
# a third of its height.
FRACTION = "\\frac{\\frac{a}{b}}{\\frac{c}{d}}"


def ink_rows(pixels, x_lo, x_hi):
    """First and last row with dark ink between two pixel columns."""
    dark = pixels[:, int(x_lo):int(np.ceil(x_hi)), :3].max(axis=2) < 128
    rows = np.nonzero(dark.any(axis=1))[0]
    return rows.min(), rows.max()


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
        assert len(re.findall(r"<path ", got["svg"])) == 2 * len(parts) + rules
        pixels = rsvg_pixels(got["svg"], 480, 480)
        pixels = np.where(pixels[..., 3:] == 0, 255, pixels[..., :3])  # unpainted is transparent
    else:
        pdf = Pdf(base64.b64decode(got["pdf"]), tmp_path)
        assert len(re.findall(r"^f$", pdf.content(), re.M)) == 2 * len(parts) + rules
        pixels = pdf.render(dpi=144)

    advance = bar.advance(parts[0][0])
    for x in (X0, X0 + width - advance):
        first, last = ink_rows(pixels, x * scale, (x + advance) * scale)
        # The bars reach from the axis less h to the axis plus h, to within a pixel of anti-aliasing.
        assert first == pytest.approx((Y0 - a - h) * scale, abs=1.5)
        assert last == pytest.approx((Y0 - a + h) * scale, abs=1.5)


# At 1e-6 points the script is floored at 4 points, millions of times the delimiters' own size: each
# assembly stops at its part limit (1024) instead of drawing millions of outlines.
@pytest.mark.parametrize("fontset", ["sans", "stix"])
def test_delimiters_of_a_tiny_size_around_a_floored_script_stop_at_the_part_limit(tmp_path, fontset):
    (svg,) = run(tmp_path, f"""
        q.set_mathtext_fontset({fontset!r})
        s = q.Scene(240, 240)
        s.add_math({X0}, {Y0}, "$\\\\left( x^{{2}} \\\\right)$", 1e-6)
        emit(s.to_svg())
    """)
    boxes = path_boxes(svg)  # the letters are text: every path is a delimiter part
    assert len(boxes) == 2 * 1024

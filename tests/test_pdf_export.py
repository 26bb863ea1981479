"""Scene.to_pdf: every file is checked by qpdf and read back with poppler (pdfinfo, pdffonts, pdftotext,
pdfimages, pdftoppm), its objects through qpdf's JSON view and its fonts with fontTools."""
import base64
import io
import json
import math
import pathlib
import re
import struct
import subprocess
import threading
import xml.etree.ElementTree as ET
from decimal import Decimal

import numpy as np
import pytest
from fontTools.ttLib import TTFont
from PIL import Image

import _quenlark_core as q
import font_sandbox
from test_svg_browser import CHROMIUM
from reader_text import INVISIBLE, check_reading, drawn_characters, visible

RED = (255, 0, 0, 255)
BLUE = (0, 0, 255, 255)
BLACK = (0, 0, 0, 255)


class Pdf:
    """A produced file: written to disk, checked by qpdf, its objects decoded by qpdf."""

    def __init__(self, data, tmp_path, name="out.pdf"):
        assert isinstance(data, bytes)
        self.path = tmp_path / name
        self.path.write_bytes(data)
        check = subprocess.run(["qpdf", "--check", str(self.path)], capture_output=True, text=True)
        assert check.returncode == 0, check.stdout + check.stderr
        out = subprocess.run(
            ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", str(self.path)],
            capture_output=True, text=True, check=True).stdout
        self.objects = json.loads(out)["qpdf"][1]

    def tool(self, *args):
        return subprocess.run([*args, str(self.path)] if args[0] != "pdftotext" else [*args, str(self.path), "-"],
                              capture_output=True, text=True, check=True).stdout

    def info(self):
        return dict(re.findall(r"^([^:]+):\s*(.*)$", self.tool("pdfinfo"), re.M))

    def obj(self, ref):
        return self.objects["obj:" + ref]

    def value(self, ref):
        return self.obj(ref)["value"]

    def stream(self, ref):
        s = self.obj(ref)["stream"]
        return s["dict"], base64.b64decode(s.get("data", ""))

    def catalog(self):
        return self.value(self.objects["trailer"]["value"]["/Root"])

    def page(self):
        return self.value(self.value(self.catalog()["/Pages"])["/Kids"][0])

    def content(self):
        return self.stream(self.page()["/Contents"])[1].decode("latin-1")

    def resources(self):
        return self.value(self.page()["/Resources"])

    def xobjects(self, subtype):
        return [ref for ref in self.resources().get("/XObject", {}).values()
                if self.stream(ref)[0]["/Subtype"] == subtype]

    def all_content(self):
        """The page's content followed by that of every form."""
        return self.content() + "".join(self.stream(r)[1].decode("latin-1") for r in self.xobjects("/Form"))

    def render(self, dpi=72):
        png = subprocess.run(["pdftoppm", "-r", str(dpi), "-png", str(self.path)], capture_output=True,
                             check=True).stdout
        return np.asarray(Image.open(io.BytesIO(png)).convert("RGB")).astype(int)


def plain_shortest(x):
    """The shortest round-trip decimal of x in plain notation (no exponent)."""
    if math.isnan(x):
        return "NaN"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    text = format(Decimal(repr(x)).normalize(), "f")
    return "-0" if x == 0 and math.copysign(1, x) < 0 else text


def png_pixels(scene, dpi=72):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi=dpi))).convert("RGB")).astype(int)


def square(x, y, size):
    return [(x, y), (x + size, y), (x + size, y + size), (x, y + size)]


# ---------------------------------------------------------------------------------------------- page

def test_empty_scene_is_one_untagged_page_of_its_size(tmp_path):
    pdf = Pdf(q.Scene(640, 480).to_pdf(), tmp_path)
    info = pdf.info()
    assert info["Pages"] == "1"
    assert info["Page size"] == "640 x 480 pts"
    assert info["Tagged"] == "no"
    assert "Producer" not in info and "Title" not in info
    # No background: an empty page renders white wherever the reader's paper is.
    assert (pdf.render() == 255).all()


def test_fractional_page_size(tmp_path):
    pdf = Pdf(q.Scene(612.5, 100.25).to_pdf(), tmp_path)
    assert pdf.page()["/MediaBox"] == [0, 0, 612.5, 100.25]


@pytest.mark.parametrize("width,height", [
    (0.0, 480.0), (1e-50, 480.0), (-3.0, 10.0), (640.0, 0.0), (math.nan, 10.0), (10.0, math.inf),
    (1e39, 10.0), (-0.0, 5.0), (640.0, -math.inf),
])
def test_unusable_page_size_is_refused(width, height):
    with pytest.raises(ValueError) as info:
        q.Scene(width, height).to_pdf()
    assert str(info.value) == (f"figure size must be positive, got {plain_shortest(width)} x "
                               f"{plain_shortest(height)} pt")


def test_page_size_message_examples():
    with pytest.raises(ValueError, match=r"^figure size must be positive, got 0 x 480 pt$"):
        q.Scene(0, 480).to_pdf()
    with pytest.raises(ValueError, match=r"^figure size must be positive, got 0\.0{49}1 x 480 pt$"):
        q.Scene(1e-50, 480).to_pdf()


# ------------------------------------------------------------------------------------------ arguments

def test_signature():
    assert q.Scene.to_pdf.__text_signature__ == "($self, tagged=False, title=None, alt=None, dpi=...)"


@pytest.mark.parametrize("kwargs,name", [
    ({"tagged": 1}, "tagged"), ({"tagged": None}, "tagged"), ({"title": 5}, "title"),
    ({"title": b"x"}, "title"), ({"alt": 3.0}, "alt"), ({"dpi": "high"}, "dpi"),
    ({"tagged": False, "title": 7}, "title"),
])
def test_argument_refusals_name_the_argument(kwargs, name):
    with pytest.raises(TypeError, match=f"^argument '{name}': "):
        q.Scene(10, 10).to_pdf(**kwargs)


def test_positional_arguments_and_surplus():
    s = q.Scene(10, 10)
    assert s.to_pdf(True, "t", "a", 72.0)[:5] == b"%PDF-"
    with pytest.raises(TypeError):
        s.to_pdf(True, "t", "a", 72.0, 1)
    with pytest.raises(TypeError):
        s.to_pdf(colour=True)


def test_export_during_drawing_call_meets_the_borrow():
    s = q.Scene(10, 10)

    class Sneaky:
        def __float__(self):
            s.to_pdf()
            return 1.0

    with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
        s.add_path([(Sneaky(), 0.0)])
    assert s.to_pdf()[:5] == b"%PDF-"  # the borrow was released


def test_any_dpi_is_accepted(tmp_path):
    s = q.Scene(100, 100)
    s.add_image(bytes([10, 20, 30, 255]) * 4, 2, 2, 0, 0, 50, 50)
    for dpi in (0.0, -5.0, math.nan, math.inf, 1e300, 3):
        Pdf(s.to_pdf(dpi=dpi), tmp_path)


# ------------------------------------------------------------------------------------ drawing vs PNG

def busy_scene():
    s = q.Scene(400, 300)
    s.add_path(square(20, 20, 120), fill_color=(30, 120, 200, 255), stroke_color=BLACK, stroke_width=4.0)
    s.add_path([(160, 30), (380, 130), (200, 140)], stroke_color=RED, stroke_width=6.0, dash=[12, 6],
               cap="round", join="miter")
    s.add_path(square(250, 160, 100), fill_color=(0, 160, 0, 128))
    s.begin_group(0.5, 0, 0, 0.5, 20, 160, clip=(0, 0, 150, 150), opacity=0.6)
    s.add_path(square(0, 0, 250), fill_color=(200, 0, 200, 255))
    s.end_group()
    s.add_markers_xform([0.1, 0.2, 0.3], [0.8, 0.7, 0.9], 400, 0, -300, 300, "o", 16.0, (250, 200, 0, 255),
                        edge_color=BLACK, edge_width=1.5)
    s.add_markers_xform_colored([0.5, 0.6], [0.1, 0.15], 400, 0, -300, 300, "s", 20.0, [RED, BLUE])
    s.add_image(bytes([255, 0, 0, 255, 0, 0, 255, 255] * 2 + [0, 255, 0, 255, 255, 255, 0, 128] * 2), 4, 2,
                130, 200, 80, 60)
    s.add_text(30, 280, "Quenlark 123", 28.0, color=(20, 20, 20, 255))
    return s


def rotated_scene():
    s = q.Scene(400, 300)
    c, sn = math.cos(0.5), math.sin(0.5)
    s.begin_group(c, sn, -sn, c, 150, 50, opacity=0.7)
    s.add_image(bytes([255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 255, 0, 128]), 2, 2, 0, 0, 100, 80)
    s.add_text(0, 100, "Rotated", 20.0)
    s.end_group()
    lut = bytes(v for i in range(256) for v in (i, 255 - i, 128, 255))
    s.add_colormapped_image(np.linspace(0, 1, 100), 10, 10, 0.0, 1.0, lut, True, 20, 180, 100, 100)
    return s


@pytest.mark.parametrize("make", [busy_scene, rotated_scene])
def test_rendering_matches_the_raster_renderer(tmp_path, make):
    s = make()
    ours = Pdf(s.to_pdf(), tmp_path).render(72)
    raster = png_pixels(s, 72)
    assert ours.shape == raster.shape == (300, 400, 3)
    assert (raster != 255).any(axis=2).mean() > 0.05
    diff = np.abs(ours - raster).max(axis=2)
    assert diff.mean() < 2.5
    assert (diff > 64).mean() < 0.01


@pytest.mark.parametrize("opacity,expected", [
    (0.5, (255, 128, 128)),  # half red over the white paper
    (-0.5, (255, 255, 255)),  # below 0 the group shows nothing, as in the raster export
    (-math.inf, (255, 255, 255)),
    (math.nan, (255, 0, 0)),  # NaN changes nothing
    (0.0, (255, 255, 255)),
    (2.0, (255, 0, 0)),
])
def test_group_opacity(tmp_path, opacity, expected):
    s = q.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity)
    s.add_path(square(10, 10, 80), fill_color=RED)
    s.add_path(square(30, 30, 40), fill_color=RED)  # overlapping children do not darken each other
    s.end_group()
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    for x, y in ((20, 20), (50, 50)):
        assert np.abs(pixels[y, x] - expected).max() <= 2


def test_group_opacity_is_applied_once_to_the_group(tmp_path):
    s = q.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5)
    s.add_path(square(10, 10, 60), fill_color=(255, 0, 0, 128))
    s.end_group()
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    # 128/255 * 0.5 of red over white.
    a = 128 / 255 * 0.5
    assert np.abs(pixels[40, 40] - (255, 255 * (1 - a), 255 * (1 - a))).max() <= 2


def test_clip(tmp_path):
    s = q.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 50, 50))
    s.add_path(square(0, 0, 100), fill_color=BLUE)
    s.end_group()
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    assert tuple(pixels[25, 25]) == (0, 0, 255) and tuple(pixels[75, 75]) == (255, 255, 255)
    assert tuple(pixels[75, 25]) == (255, 255, 255) and tuple(pixels[25, 75]) == (255, 255, 255)


def test_transformed_group_places_children(tmp_path):
    s = q.Scene(100, 100)
    s.begin_group(0, 1, -1, 0, 100, 0)  # a quarter turn
    s.add_path(square(0, 0, 50) , fill_color=BLUE)
    s.end_group()
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    assert tuple(pixels[25, 75]) == (0, 0, 255) and tuple(pixels[25, 25]) == (255, 255, 255)


# --------------------------------------------------------------------------------------------- markers

def test_uniform_markers_are_one_form_placed_per_position(tmp_path):
    n = 10_000
    xs = np.linspace(0, 1, n)
    s = q.Scene(300, 300)
    s.add_markers_xform(xs, xs, 280, 10, 280, 10, "o", 4.0, RED)
    pdf = Pdf(s.to_pdf(), tmp_path)
    forms = pdf.xobjects("/Form")
    assert len(forms) == 1
    name = next(k for k, v in pdf.resources()["/XObject"].items() if v == forms[0])
    assert len(re.findall(re.escape(name) + r" Do\b", pdf.content())) == n


def test_colored_markers_draw_only_positions_with_a_colour(tmp_path):
    s = q.Scene(300, 100)
    s.add_markers_xform_colored([50, 150, 250], [50, 50, 50], 1, 0, 1, 0, "s", 40.0, [RED, BLUE])
    pdf = Pdf(s.to_pdf(), tmp_path)
    pixels = pdf.render()
    assert tuple(pixels[50, 50]) == (255, 0, 0)
    assert tuple(pixels[50, 150]) == (0, 0, 255)
    assert tuple(pixels[50, 250]) == (255, 255, 255)
    assert pdf.xobjects("/Form") == []


def test_dashed_stroke_is_dashed(tmp_path):
    s = q.Scene(100, 100)
    s.add_path([(10, 50), (90, 50)], stroke_color=BLACK, stroke_width=4.0, dash=[10, 10])
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    row = pixels[50, 12:88, 0]
    assert (row < 60).sum() > 25 and (row > 200).sum() > 25


def star(cx, cy, r):
    """A five-pointed star drawn in one stroke: its inner pentagon is wound twice."""
    return [(cx + r * math.sin(k * 4 * math.pi / 5), cy - r * math.cos(k * 4 * math.pi / 5)) for k in range(5)]


@pytest.mark.parametrize("rule,centre_filled", [("nonzero", True), ("evenodd", False)])
def test_fill_rule(tmp_path, rule, centre_filled):
    s = q.Scene(100, 100)
    s.add_path(star(50, 50, 40), fill_color=BLUE, fill_rule=rule, close=True)
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    assert tuple(pixels[20, 50]) == (0, 0, 255)  # a point of the star
    assert tuple(pixels[52, 50]) == ((0, 0, 255) if centre_filled else (255, 255, 255))


# Probe points (in points) just past the end of a 10-point-wide line from (20, 50) to (80, 50), and just
# outside the corner of a right-angled polyline (20, 50) - (60, 50) - (60, 90) with the same width.
@pytest.mark.parametrize("style,inked", [
    ({"cap": "butt"}, {(84.25, 46.25): False, (83.25, 50.25): False}),
    ({"cap": "square"}, {(84.25, 46.25): True, (83.25, 50.25): True}),
    ({"cap": "round"}, {(84.25, 46.25): False, (83.25, 50.25): True}),
    ({"join": "miter"}, {(64.25, 46.25): True, (63.25, 47.25): True}),
    ({"join": "bevel"}, {(64.25, 46.25): False, (63.25, 47.25): False}),
    ({"join": "round"}, {(64.25, 46.25): False, (63.25, 47.25): True}),
])
def test_line_caps_and_joins(tmp_path, style, inked):
    s = q.Scene(100, 100)
    points = [(20, 50), (80, 50)] if "cap" in style else [(20, 50), (60, 50), (60, 90)]
    s.add_path(points, stroke_color=BLACK, stroke_width=10.0, **style)
    pixels = Pdf(s.to_pdf(), tmp_path).render(144)
    for (x, y), ink in inked.items():
        assert tuple(pixels[int(y * 2), int(x * 2)]) == ((0, 0, 0) if ink else (255, 255, 255)), (x, y)


def test_colored_markers_keep_each_colours_alpha(tmp_path):
    s = q.Scene(200, 100)
    s.add_markers_xform_colored([50, 150], [50, 50], 1, 0, 1, 0, "s", 40.0, [(255, 0, 0, 64), (0, 0, 255, 255)])
    pixels = Pdf(s.to_pdf(), tmp_path).render()
    a = 64 / 255
    assert np.abs(pixels[50, 50] - (255, 255 * (1 - a), 255 * (1 - a))).max() <= 2
    assert tuple(pixels[50, 150]) == (0, 0, 255)


# ---------------------------------------------------------------------------------------------- images

def pdfimages_list(pdf):
    rows = pdf.tool("pdfimages", "-list").splitlines()[2:]
    return [r.split() for r in rows]


@pytest.mark.parametrize("pixels,rect,dpi,expected", [
    ((50, 50), (100, 100), 200, (278, 278)),
    ((50, 50), (100, 100), 72, (100, 100)),
    ((1000, 1000), (100, 100), 200, (278, 278)),
    ((150, 150), (100, 100), 200, (150, 150)),
    ((1, 256), (400, 300), 200, (1, 833)),
])
def test_embedded_image_size(tmp_path, pixels, rect, dpi, expected):
    w, h = pixels
    s = q.Scene(500, 400)
    s.add_image(bytes([9, 99, 199, 255]) * (w * h), w, h, 10, 10, *rect)
    pdf = Pdf(s.to_pdf(dpi=dpi), tmp_path)
    images = pdfimages_list(pdf)
    assert len(images) == 1
    assert (int(images[0][3]), int(images[0][4])) == expected
    assert images[0][2] == "image" and images[0][5] == "rgb"


def test_image_in_scaled_group_is_sized_on_the_page(tmp_path):
    s = q.Scene(500, 400)
    s.begin_group(2, 0, 0, 2, 0, 0)
    s.add_image(bytes([9, 99, 199, 255]) * 2500, 50, 50, 10, 10, 100, 100)
    s.end_group()
    images = pdfimages_list(Pdf(s.to_pdf(dpi=72), tmp_path))
    assert (int(images[0][3]), int(images[0][4])) == (200, 200)


def test_image_alpha_becomes_a_soft_mask_and_rows_run_downwards(tmp_path):
    top, bottom = [255, 0, 0, 255], [0, 0, 255, 100]
    s = q.Scene(100, 100)
    s.add_image(bytes(top * 2 + bottom * 2), 2, 2, 0, 0, 100, 100)
    pdf = Pdf(s.to_pdf(dpi=72), tmp_path)
    kinds = [row[2] for row in pdfimages_list(pdf)]
    assert kinds == ["image", "smask"]
    pixels = pdf.render()
    assert tuple(pixels[10, 50]) == (255, 0, 0)
    a = 100 / 255
    assert np.abs(pixels[90, 50] - (255 * (1 - a), 255 * (1 - a), 255)).max() <= 2


def test_opaque_image_has_no_mask_and_short_buffer_is_safe(tmp_path):
    s = q.Scene(100, 100)
    s.add_image(bytes([0, 255, 0, 255]) * 4, 2, 2, 0, 0, 100, 100)
    assert [row[2] for row in pdfimages_list(Pdf(s.to_pdf(dpi=72), tmp_path, "a.pdf"))] == ["image"]
    s = q.Scene(100, 100)
    s.add_image(bytes([0, 255, 0, 255]) * 3, 2, 2, 0, 0, 100, 100)  # one pixel short
    Pdf(s.to_pdf(dpi=72), tmp_path, "b.pdf")


@pytest.mark.parametrize("w,h", [(0, 10), (10, 0), (math.nan, math.nan)])
def test_image_without_placed_size_is_not_drawn(tmp_path, w, h):
    s = q.Scene(100, 100)
    s.add_image(bytes([0, 255, 0, 255]) * 4, 2, 2, 10, 10, w, h)
    assert pdfimages_list(Pdf(s.to_pdf(), tmp_path)) == []


def test_image_without_pixels_is_not_drawn(tmp_path):
    s = q.Scene(100, 100)
    s.add_image(b"", 0, 5, 10, 10, 50, 50)
    assert pdfimages_list(Pdf(s.to_pdf(), tmp_path)) == []


# ------------------------------------------------------------------------------------------------ text

def fonts_of(pdf):
    """pdffonts rows as (name, type, encoding, emb, sub, uni)."""
    rows = pdf.tool("pdffonts").splitlines()[2:]
    pattern = r"(\S+)\s+(.+?)\s{2,}(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+"
    return [re.fullmatch(pattern, r.strip()).groups() for r in rows]


def test_text_is_real_text_in_an_embedded_subset(tmp_path):
    s = q.Scene(400, 100)
    s.add_text(10, 40, "Hello PDF world", 20.0)
    s.add_text(10, 80, "second line", 20.0)
    pdf = Pdf(s.to_pdf(), tmp_path)
    assert pdf.tool("pdftotext", "-layout").split() == ["Hello", "PDF", "world", "second", "line"]
    fonts = fonts_of(pdf)
    assert len(fonts) == 1  # two nodes in one font buffer share one font object
    name, kind, encoding, emb, sub, uni = fonts[0][:6]
    assert re.fullmatch(r"[A-Z]{6}\+LiberationSans", name)
    assert (kind, encoding, emb, sub, uni) == ("CID TrueType", "Identity-H", "yes", "yes", "yes")


def test_a_second_face_is_a_second_font(tmp_path):
    s = q.Scene(400, 100)
    s.add_text(10, 40, "regular", 20.0)
    s.add_text(10, 80, "bold", 20.0, font="bold")
    fonts = fonts_of(Pdf(s.to_pdf(), tmp_path))
    assert sorted(f[0].split("+")[1] for f in fonts) == ["LiberationSans", "LiberationSans-Bold"]


def test_subset_keeps_glyph_ids_and_only_drawn_glyphs(tmp_path):
    s = q.Scene(400, 100)
    s.add_text(10, 40, "AZ", 20.0)
    pdf = Pdf(s.to_pdf(), tmp_path)
    original = TTFont(io.BytesIO(q.body_font_bytes()))
    cmap = original.getBestCmap()
    font = pdf.value(pdf.resources()["/Font"]["/F0"])
    cid = pdf.value(font["/DescendantFonts"][0])
    assert cid["/Subtype"] == "/CIDFontType2" and cid["/CIDToGIDMap"] == "/Identity"
    descriptor = pdf.value(cid["/FontDescriptor"])
    program = TTFont(io.BytesIO(pdf.stream(descriptor["/FontFile2"])[1]))
    glyf = program["glyf"]
    order = program.getGlyphOrder()
    original_order = original.getGlyphOrder()
    gids = {ch: original_order.index(cmap[ord(ch)]) for ch in "ABZ"}
    assert gids["A"] < gids["B"] < gids["Z"]
    assert glyf[order[gids["A"]]].numberOfContours > 0 and glyf[order[gids["Z"]]].numberOfContours > 0
    assert glyf[order[gids["B"]]].numberOfContours == 0  # kept as an empty slot only
    assert len(order) <= gids["Z"] + 1
    # Widths in the CID font agree with the font's own advances.
    widths = cid["/W"]
    upem = original["head"].unitsPerEm
    gid_a = original_order.index(cmap[ord("A")])
    at = widths.index(gid_a)
    assert widths[at + 1][0] == pytest.approx(original["hmtx"][cmap[ord("A")]][0] * 1000 / upem, abs=1e-3)


def test_text_colour_and_position_match_the_raster_renderer(tmp_path):
    s = q.Scene(300, 80)
    s.add_text(20, 55, "Mg", 48.0, color=(200, 30, 30, 255))
    ours = Pdf(s.to_pdf(), tmp_path).render()
    raster = png_pixels(s)
    ink_ours = ours.min(axis=2) < 128
    ink_raster = raster.min(axis=2) < 128
    assert ink_raster.sum() > 200
    box = [np.nonzero(ink.any(axis=a))[0][[0, -1]] for ink in (ink_ours, ink_raster) for a in (0, 1)]
    assert np.abs(box[0] - box[2]).max() <= 1 and np.abs(box[1] - box[3]).max() <= 1
    assert abs(int(ink_ours.sum()) - int(ink_raster.sum())) < 0.05 * ink_raster.sum()
    assert (ink_ours ^ ink_raster).sum() < 0.25 * ink_raster.sum()
    # The ink has the text colour.
    assert np.abs(ours[ink_ours & ink_raster].mean(axis=0) - (200, 30, 30)).max() < 25


def extracted(pdf):
    """The page's text as poppler and MuPDF extract it, each as one string. Poppler marks right-to-left
    stretches with bidi embedding controls, which are left out here."""
    poppler = re.sub("[\u202a-\u202e]", "", pdf.tool("pdftotext")).strip()
    mupdf = subprocess.run(["mutool", "draw", "-q", "-F", "txt", str(pdf.path)], capture_output=True, text=True,
                           check=True).stdout.strip()
    return poppler, mupdf


def readers_text(pdf):
    """The words of the page as poppler and MuPDF extract them."""
    poppler, mupdf = extracted(pdf)
    return poppler.split(), mupdf.split()


def shown_glyphs(content):
    """(x, glyph code) of every glyph shown, in showing order."""
    return [(float(x), code) for x, code in re.findall(r"1 0 0 -1 (\S+) \S+ Tm <([0-9A-Fa-f]{4})> Tj", content)]


def test_right_to_left_run_is_shown_in_reading_order(tmp_path):
    text = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"
    s = q.Scene(200, 60)
    s.add_text(10, 40, text, 20.0)
    pdf = Pdf(s.to_pdf(), tmp_path)
    xs = [x for x, _ in shown_glyphs(pdf.content())]
    assert len(xs) == len(text) and xs == sorted(xs, reverse=True)  # the first character is the rightmost
    # Every glyph stands for its own character in the Unicode map: no span is needed.
    assert "/ActualText" not in pdf.content()
    assert readers_text(pdf) == (text.split(), text.split())


def test_unicode_map_and_supplementary_characters(tmp_path):
    s = q.Scene(300, 60)
    s.add_text(10, 40, "a\u00e9\u20ac", 20.0)
    pdf = Pdf(s.to_pdf(), tmp_path)
    assert pdf.tool("pdftotext").strip() == "a\u00e9\u20ac"
    assert "/ActualText" not in pdf.content()


def sandboxed_text_pdf(tmp_path, family, text, fonts=(), dirs=None):
    """The PDF of one line of text in `family`, made where the host fonts are only `fonts` (or those in
    `dirs`)."""
    out = font_sandbox.run(tmp_path, f"""
        import base64
        q.set_sans_serif([{family!r}])
        assert q.resolved_font_name() == {family!r}
        s = q.Scene(300, 60)
        s.add_text(10, 40, {text!r}, 20.0)
        emit(base64.b64encode(s.to_pdf()).decode())
        emit(base64.b64encode(s.to_png(144)).decode())
    """, fonts=fonts, dirs=dirs)
    pdf = Pdf(base64.b64decode(out[0]), tmp_path)
    pdf.png = np.asarray(Image.open(io.BytesIO(base64.b64decode(out[1]))).convert("RGB")).astype(int)
    return pdf


def to_unicode_map(pdf):
    font = pdf.value(pdf.resources()["/Font"]["/F0"])
    return pdf.stream(font["/ToUnicode"])[1].decode("latin-1")


NOTO_CJK = pathlib.Path("/usr/share/fonts/opentype/noto")


@pytest.mark.parametrize("folder, family, text", [
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "office fifteen ffl fi", id="latin-ligatures"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "Ti\u1ebfng Vi\u1ec7t", id="vietnamese"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "Tie\u0302\u0301ng Vie\u0323\u0302t", id="vietnamese-marks"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac "
                 "\u03b3\u03c1\u03ac\u03bc\u03bc\u03b1\u03c4\u03b1", id="greek"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644"
                 "\u0639\u0627\u0644\u0645", id="arabic"),
    pytest.param(NOTO_CJK, "Noto Sans CJK SC", "\u4eca\u4ee4\u76f4 \u9aa8 \u8bf4", id="cjk"),
])
def test_readers_extract_what_was_drawn(tmp_path, folder, family, text):
    pdf = sandboxed_text_pdf(tmp_path, family, text, dirs=[folder])
    assert readers_text(pdf) == (text.split(), text.split())


NOTO = pathlib.Path("/usr/share/fonts/truetype/noto")


def unicode_entries(pdf):
    """The ToUnicode map of the page's font: glyph id -> text."""
    entries = re.findall(r"<([0-9A-F]{4})> <([0-9A-F]*)>", to_unicode_map(pdf))
    return {int(gid, 16): bytes.fromhex(text).decode("utf-16-be") for gid, text in entries}


@pytest.mark.parametrize("face, family, text, expected, poppler, mupdf", [
    pytest.param(NOTO / "NotoSerifHebrew-Regular.ttf", "Noto Serif Hebrew",
                 "\u05d1\u05b0\u05bc\u05e8\u05b5\u05d0\u05e9\u05b4\u05c1\u05d9\u05ea \u05d1\u05b8\u05bc\u05e8\u05b8\u05d0",
                 None, "drawn", "nfd", id="hebrew-points"),
    pytest.param(font_sandbox.DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "a\u0301\u0302 q\u0302", None, "same",
                 "same", id="mark-on-precomposed-letter"),
    pytest.param(font_sandbox.DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "Z\u0301\u0316\u0302\u0323\u0308", None,
                 "same", "nfd", id="stacked-marks"),
    # Characters that draw nothing are kept where they stand: a non-joiner, a joiner, variation selectors,
    # a soft hyphen, a left-to-right mark and a word joiner.
    pytest.param(NOTO / "NotoNaskhArabic-Regular.ttf", "Noto Naskh Arabic",
                 "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 \u06a9\u062a\u0627\u0628", None, "same", "same",
                 id="zwnj"),
    pytest.param(NOTO / "NotoNaskhArabic-Regular.ttf", "Noto Naskh Arabic", "\u0644\u200d\u0627 \u06a9\u062a\u0627\u0628",
                 None, "same", "same", id="zwj"),
    pytest.param(NOTO / "NotoSansSinhala-Regular.ttf", "Noto Sans Sinhala", "\u0dc1\u0dca\u200d\u0dbb\u0dd3", None,
                 "same", "visible", id="zwj-inside-a-cluster"),
    pytest.param(font_sandbox.DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "\u2764\ufe0f ok \u263a\ufe0e", None,
                 "same", "same", id="variation-selectors"),
    pytest.param(font_sandbox.DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "co\u00adop a\u200eb\u2060c", None,
                 "same", "same", id="invisible-controls"),
    # Clusters of several glyphs: each character is named by one glyph of its cluster.
    pytest.param(NOTO / "NotoNaskhArabic-Regular.ttf", "Noto Naskh Arabic",
                 "\u0671\u0644\u0644\u064e\u0651\u0670\u0647\u0650", None, "drawn", "drawn", id="allah"),
    pytest.param(NOTO / "NotoSansKhmer-Regular.ttf", "Noto Sans Khmer", "\u179f\u17d2\u178f\u17d2\u179a\u17b8", None,
                 "same", "drawn", id="khmer"),
    pytest.param(NOTO / "NotoSansDevanagari-Regular.ttf", "Noto Sans Devanagari",
                 "\u0915\u094d\u0937\u0924\u094d\u0930\u093f\u092f", None, "same", "drawn", id="conjuncts"),
    pytest.param(NOTO / "NotoSansTamil-Regular.ttf", "Noto Sans Tamil", "\u0b95\u0bca\u0ba3\u0bcd\u0b9f\u0bc1", None,
                 "same", "drawn", id="tamil"),
    pytest.param(NOTO / "NotoSansThai-Regular.ttf", "Noto Sans Thai", "\u0e19\u0e49\u0e33", None, "same", "drawn",
                 id="thai"),
    pytest.param(NOTO / "NotoSansDevanagari-Regular.ttf", "Noto Sans Devanagari",
                 "\u0928\u092e\u0938\u094d\u0924\u0947 \u0926\u0941\u0928\u093f\u092f\u093e", None, "same", "drawn",
                 id="devanagari"),
    pytest.param(NOTO / "NotoNastaliqUrdu-Regular.ttf", "Noto Nastaliq Urdu",
                 "\u0627\u0631\u062f\u0648 \u0632\u0628\u0627\u0646", None, "order", "order", id="nastaliq"),
])
def test_every_glyph_is_named_by_what_it_draws(tmp_path, face, family, text, expected, poppler, mupdf):
    if not face.exists():
        pytest.skip(f"{face.name} is not installed")
    expected = text if expected is None else expected
    pdf = sandboxed_text_pdf(tmp_path, family, text, [face])
    got_poppler, got_mupdf = extracted(pdf)
    check_reading(poppler, expected, got_poppler)
    check_reading(mupdf, expected, got_mupdf)
    # Every glyph shown has an entry in the map; a character that draws nothing is named by a glyph of its
    # own, which draws nothing, and only the missing-glyph box reads as U+FFFD.
    entries = unicode_entries(pdf)
    assert {int(code, 16) for _, code in shown_glyphs(pdf.content())} <= entries.keys()
    font = TTFont(face)
    for gid, t in entries.items():
        if INVISIBLE & set(t):
            assert len(t) == 1, t
            assert font["glyf"][font.getGlyphOrder()[gid]].numberOfContours == 0
    assert all("\ufffd" not in t for gid, t in entries.items() if gid != 0)
    # No two glyphs drawn for one cluster name the same character: a reader that takes every glyph's entry
    # gets each character once (Nastaliq aside, whose letters share glyphs).
    if mupdf != "order":
        assert drawn_characters(visible(got_mupdf)) == drawn_characters(visible(expected))


def chromium_printed_text(tmp_path, face, text):
    """What pdftotext reads from the PDF that headless Chromium prints of `text` set in the face file."""
    import os

    data = base64.b64encode(face.read_bytes()).decode()
    page = tmp_path / "page.html"
    page.write_text(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
        f"@font-face{{font-family:'F';src:url(data:font/ttf;base64,{data}) format('truetype');}}"
        f"body{{font-family:'F';font-size:20pt;margin:10px}}</style></head><body><p>{text}</p></body></html>",
        encoding="utf-8")
    out = tmp_path / "chromium.pdf"
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run([CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    "--disable-extensions", f"--user-data-dir={tmp_path / 'profile'}", "--no-pdf-header-footer",
                    f"--print-to-pdf={out}", page.as_uri()], capture_output=True, timeout=180, env=env)
    assert out.exists()
    return re.sub("[\u202a-\u202e]", "", subprocess.run(["pdftotext", str(out), "-"], capture_output=True, text=True,
                                                        check=True).stdout).strip()


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")
@pytest.mark.parametrize("face, family, text", [
    pytest.param(NOTO / "NotoNaskhArabic-Regular.ttf", "Noto Naskh Arabic",
                 "\u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645 \u06a9\u062a\u0627\u0628", id="zwnj"),
    pytest.param(NOTO / "NotoSansSinhala-Regular.ttf", "Noto Sans Sinhala", "\u0dc1\u0dca\u200d\u0dbb\u0dd3", id="zwj"),
    pytest.param(font_sandbox.DEJAVU / "DejaVuSans.ttf", "DejaVu Sans", "\u2764\ufe0f ok", id="vs16"),
])
def test_characters_that_draw_nothing_are_read_as_from_chromiums_pdf(tmp_path, face, family, text):
    if not face.exists():
        pytest.skip(f"{face.name} is not installed")
    ours, _ = extracted(sandboxed_text_pdf(tmp_path, family, text, [face]))
    theirs = chromium_printed_text(tmp_path, face, text)
    # Chromium's PDF of "\u2764\ufe0f ok" reads without its space; the characters that draw nothing stand
    # where they stand in the text in both.
    assert "".join(ours.split()) == "".join(theirs.split()) == "".join(text.split())


def test_missing_glyph_box_is_drawn_and_reads_as_the_replacement_character(tmp_path):
    # Characters that no face covers: a private-use one and an Egyptian hieroglyph, each drawn as the box.
    text = "x\ue001 \U00013000y"
    pdf = sandboxed_text_pdf(tmp_path, "DejaVu Sans", text, [font_sandbox.DEJAVU / "DejaVuSans.ttf"])
    assert extracted(pdf) == (text, "x\ufffd \ufffdy")  # MuPDF reads no ActualText
    assert unicode_entries(pdf)[0] == "\ufffd"
    cid = pdf.value(pdf.value(pdf.resources()["/Font"]["/F0"])["/DescendantFonts"][0])
    program = TTFont(io.BytesIO(pdf.stream(pdf.value(cid["/FontDescriptor"])["/FontFile2"])[1]))
    assert program["glyf"][program.getGlyphOrder()[0]].numberOfContours > 0
    # The boxes show in the PDF as in the PNG.
    ink_pdf, ink_png = pdf.render(144).min(axis=2) < 128, pdf.png.min(axis=2) < 128
    assert ink_pdf.sum() > 0.85 * ink_png.sum()
    assert (ink_pdf ^ ink_png).sum() < 0.3 * ink_png.sum()


def test_glyph_drawn_for_another_text_carries_it_in_a_span(tmp_path):
    # The face draws the ligature of "fi" and the character U+FB01 with one glyph: the Unicode map names it
    # after its first use, the second use says its own text in a span.
    pdf = sandboxed_text_pdf(tmp_path, "DejaVu Sans", "fi \ufb01", dirs=[font_sandbox.DEJAVU])
    spans = re.findall(r"/ActualText <([0-9A-Fa-f]*)>", pdf.content())
    assert [bytes.fromhex(h).decode("utf-16-be") for h in spans] == ["\ufeff\ufb01"]
    assert "> <00660069>" in to_unicode_map(pdf)
    assert pdf.tool("pdftotext").split() == ["fi", "\ufb01"]


def test_cff_font_is_embedded_as_opentype_with_ligature_text(tmp_path):
    pdf = sandboxed_text_pdf(tmp_path, "Fira Math", "fine fit", [font_sandbox.EMBEDDED / "FiraMath-Regular.otf"])
    fonts = fonts_of(pdf)
    assert len(fonts) == 1
    assert fonts[0][0].endswith("+FiraMath-Regular") and fonts[0][1] == "CID Type 0C (OT)"
    cid = pdf.value(pdf.value(pdf.resources()["/Font"]["/F0"])["/DescendantFonts"][0])
    assert cid["/Subtype"] == "/CIDFontType0"
    descriptor = pdf.value(cid["/FontDescriptor"])
    entries, program = pdf.stream(descriptor["/FontFile3"])
    assert entries["/Subtype"] == "/OpenType"
    assert "CFF " in TTFont(io.BytesIO(program))
    # The face shapes "fi" into one glyph, which the Unicode map gives both characters.
    assert "/ActualText" not in pdf.content()
    assert "> <00660069>" in to_unicode_map(pdf)
    assert readers_text(pdf) == (["fine", "fit"], ["fine", "fit"])


def test_face_of_a_collection_embeds_that_face(tmp_path):
    sources = [font_sandbox.EMBEDDED / "LiberationSans-Regular.ttf", font_sandbox.EMBEDDED / "LiberationSans-Bold.ttf"]
    path = font_sandbox.renamed_collection(tmp_path / "pair.ttc", zip(sources, ("Collected One", "Collected Two")))
    pdf = sandboxed_text_pdf(tmp_path, "Collected Two", "Rag", [path])  # the face at index 1
    assert fonts_of(pdf)[0][0].endswith("+LiberationSans-Bold")
    assert pdf.tool("pdftotext").strip() == "Rag"
    cid = pdf.value(pdf.value(pdf.resources()["/Font"]["/F0"])["/DescendantFonts"][0])
    program = TTFont(io.BytesIO(pdf.stream(pdf.value(cid["/FontDescriptor"])["/FontFile2"])[1]))
    bold = TTFont(sources[1])
    for ch in "Rag":
        gid = bold.getGlyphOrder().index(bold.getBestCmap()[ord(ch)])
        ours = program["glyf"][program.getGlyphOrder()[gid]]
        theirs = bold["glyf"][bold.getGlyphOrder()[gid]]
        assert list(ours.getCoordinates(program["glyf"])[0]) == list(theirs.getCoordinates(bold["glyf"])[0])


def zero_table(data, tag, face=0):
    """The font file with every byte of one face's table `tag` set to zero, its directory unchanged."""
    out = bytearray(data)
    directory = struct.unpack(">I", out[12 + 4 * face:16 + 4 * face])[0] if out[:4] == b"ttcf" else 0
    (count,) = struct.unpack(">H", out[directory + 4:directory + 6])
    for i in range(count):
        name, _, offset, length = struct.unpack(">4sIII", out[directory + 12 + 16 * i:directory + 28 + 16 * i])
        if name == tag:
            out[offset:offset + length] = bytes(length)
    return bytes(out)


def damaged_collection(tmp_path, records=None):
    """A collection whose second face has its 'post' table zeroed and, when given, its table records changed
    (font_sandbox.with_records)."""
    sources = [font_sandbox.EMBEDDED / "LiberationSans-Regular.ttf", font_sandbox.EMBEDDED / "LiberationSans-Bold.ttf"]
    path = font_sandbox.renamed_collection(tmp_path / "pair.ttc", zip(sources, ("Collected One", "Collected Two")))
    data = zero_table(path.read_bytes(), b"post", face=1)
    if records:
        data = font_sandbox.with_records(data, 1, records)
    return ("pair.ttc", data), sources[1]


# A zeroed 'post' table leaves shaping and outlines whole, but the subsetter refuses the face. The last case
# also has a record under the tag HarfBuzz reserves as "no value", which the rebuilt face leaves out.
@pytest.mark.parametrize("case", ["truetype", "cff", "collection-face", "collection-face-reserved-tag"])
def test_face_the_subsetter_refuses_is_embedded_whole(tmp_path, case):
    if case.startswith("collection-face"):
        reserved = {b"gasp": {"tag": b"\xff\xff\xff\xff"}} if case.endswith("reserved-tag") else None
        font, source = damaged_collection(tmp_path, reserved)
        family = "Collected Two"
    else:
        source = font_sandbox.DEJAVU / "DejaVuSans.ttf" if case == "truetype" else font_sandbox.EMBEDDED / "FiraMath-Regular.otf"
        font = (source.name, zero_table(source.read_bytes(), b"post"))
        family = "DejaVu Sans" if case == "truetype" else "Fira Math"
    pdf = sandboxed_text_pdf(tmp_path, family, "fine office", fonts=[font])
    ((name, kind, _, emb, sub, uni),) = fonts_of(pdf)
    assert (emb, sub, uni) == ("yes", "no", "yes") and "+" not in name
    cid = pdf.value(pdf.value(pdf.resources()["/Font"]["/F0"])["/DescendantFonts"][0])
    descriptor = pdf.value(cid["/FontDescriptor"])
    program = pdf.stream(descriptor.get("/FontFile2") or descriptor["/FontFile3"])[1]
    if case.startswith("collection-face"):
        # The face alone, rebuilt from its tables: a reader of the program finds the bold face.
        embedded, bold = TTFont(io.BytesIO(program)), TTFont(source)
        for table in ("glyf", "loca", "cmap", "hmtx"):
            assert embedded.getTableData(table) == bold.getTableData(table)
    else:
        assert program == font[1]
    assert readers_text(pdf) == (["fine", "office"], ["fine", "office"])
    ink_pdf, ink_png = pdf.render(144).min(axis=2) < 128, pdf.png.min(axis=2) < 128
    assert ink_png.sum() > 200
    assert (ink_pdf ^ ink_png).sum() < 0.25 * ink_png.sum()


# --------------------------------------------------------------------------------------------- tagging

def struct_tree(pdf):
    root = pdf.value(pdf.catalog()["/StructTreeRoot"])
    document = pdf.value(root["/K"])
    figures = [pdf.value(k) for k in document["/K"]]
    return document, figures


@pytest.mark.parametrize("alt,expected", [(None, "figure"), ("", ""), ("Chart of \u00e9t\u00e9 (2024) \\ <x>",
                                                                      "Chart of \u00e9t\u00e9 (2024) \\ <x>")])
def test_tagged_output_is_one_figure_with_alternate_text(tmp_path, alt, expected):
    s = q.Scene(200, 100)
    s.add_text(10, 40, "tagged", 20.0)
    s.add_path(square(100, 10, 50), fill_color=RED)
    pdf = Pdf(s.to_pdf(tagged=True, alt=alt), tmp_path)
    assert pdf.info()["Tagged"] == "yes"
    document, figures = struct_tree(pdf)
    assert document["/S"] == "/Document"
    assert len(figures) == 1
    figure = figures[0]
    assert figure["/S"] == "/Figure"
    assert figure["/Alt"] == "u:" + expected
    mcid = figure["/K"]
    content = pdf.content()
    assert re.search(rf"/Figure << /MCID {mcid} >> BDC", content)
    assert content.rstrip().endswith("EMC")
    assert pdf.page()["/StructParents"] == 0
    assert pdf.tool("pdftotext").split() == ["tagged"]


def test_tagged_metadata(tmp_path):
    title = "Sales & <costs> (\u00e9t\u00e9) \\ \"q\""
    pdf = Pdf(q.Scene(100, 100).to_pdf(tagged=True, title=title), tmp_path)
    info = pdf.info()
    assert info["Title"] == title
    assert info["Producer"] == "quenlark"
    assert pdf.catalog()["/Lang"] == "u:en"
    _, xmp = pdf.stream(pdf.catalog()["/Metadata"])
    tree = ET.fromstring(xmp.decode("utf-8").split("?>", 1)[1].rsplit("<?xpacket", 1)[0])
    ns = {"dc": "http://purl.org/dc/elements/1.1/", "pdf": "http://ns.adobe.com/pdf/1.3/",
          "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#"}
    assert tree.find(".//dc:title//rdf:li", ns).text == title
    assert tree.find(".//pdf:Producer", ns).text == "quenlark"
    assert tree.find(".//dc:language//rdf:li", ns).text == "en"


def test_tagged_without_title_has_no_title(tmp_path):
    pdf = Pdf(q.Scene(100, 100).to_pdf(tagged=True), tmp_path)
    assert "Title" not in pdf.info()
    assert pdf.info()["Producer"] == "quenlark"


def test_untagged_ignores_title_and_alt(tmp_path):
    s = q.Scene(100, 100)
    plain = s.to_pdf()
    assert s.to_pdf(title="T", alt="A") == plain
    pdf = Pdf(plain, tmp_path)
    assert "/StructTreeRoot" not in pdf.catalog() and "/Lang" not in pdf.catalog()
    assert "BDC" not in pdf.content()


# ----------------------------------------------------------------------------------- hostile numbers

def test_non_finite_and_huge_values_never_break_the_file(tmp_path):
    s = q.Scene(200, 200)
    s.add_path([(0, 0), (math.nan, 5), (10, 10)], stroke_color=RED)          # skipped
    s.add_path([(0, 0), (1e30, 5), (10, 1e38)], stroke_color=RED)            # far, but finite
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, stroke_width=math.nan)
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, dash=[0.0, 0.0])
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, dash=[-1.0, 2.0])
    s.add_path([(0, 0), (50, 50)], stroke_color=RED, dash=[math.inf, 2.0])
    for m in ([math.nan, 0, 0, 1, 0, 0], [1, 0, 0, 1, math.inf, 0], [1e39, 0, 0, 1, 0, 0], [0, 0, 0, 0, 0, 0]):
        s.begin_group(*m, opacity=0.5)
        s.add_path(square(0, 0, 200), fill_color=BLUE)
        s.add_text(10, 10, "x", 10.0)
        s.end_group()
    s.add_text(math.nan, math.inf, "nan text", 10.0)
    s.add_text(10, 10, "huge", 1e30)
    s.add_markers_xform([math.nan, 1e39], [0, 0], 1, 0, 1, 0, "o", 5.0, RED)
    pdf = Pdf(s.to_pdf(), tmp_path)
    content = pdf.all_content().lower()
    assert "nan" not in content and "inf" not in content and "e+" not in content and "e-" not in content
    assert "text" not in pdf.tool("pdftotext")  # a run with no place on the page is left out
    # The groups with unusable matrices drew nothing.
    pixels = pdf.render()
    assert not (pixels[150:, 150:] == (0, 0, 255)).all(axis=2).any()


@pytest.mark.parametrize("width,red_shows", [(math.nan, False), (-3.0, False), (math.inf, False), (6.0, True),
                                             (0.0, True)])
def test_stroke_width_outside_the_reals_draws_no_stroke(tmp_path, width, red_shows):
    s = q.Scene(100, 100)
    s.add_path(square(20, 20, 60), fill_color=BLUE, stroke_color=RED, stroke_width=width, close=True)
    pixels = Pdf(s.to_pdf(), tmp_path).render(144)
    red = (pixels[..., 0] > 200) & (pixels[..., 2] < 100)
    assert red.any() == red_shows
    assert tuple(pixels[100, 100]) == (0, 0, 255)  # the fill is drawn either way


def test_path_conversion_rules(tmp_path):
    s = q.Scene(100, 100)
    s.add_path([(10, 10)], stroke_color=RED)  # one verb: nothing
    s.add_path([], fill_color=RED)
    pdf = Pdf(s.to_pdf(), tmp_path)
    assert " m\n" not in pdf.content()


# ---------------------------------------------------------------------------------------- concurrency

def test_threads_export_at_once_and_agree(tmp_path):
    s = busy_scene()
    expected = s.to_pdf(tagged=True, title="t")
    results, errors = [], []

    def work():
        try:
            for _ in range(3):
                results.append(s.to_pdf(tagged=True, title="t"))
        except BaseException as e:  # noqa: BLE001
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert len(results) == 18 and all(r == expected for r in results)
    Pdf(expected, tmp_path)

"""Scene.to_svg: documents checked by xmllint and ElementTree, drawn by rsvg-convert and compared with our own
raster export, embedded rasters decoded by Pillow and embedded fonts read by fontTools."""
import base64
import io
import math
import re
import subprocess
import threading
import xml.etree.ElementTree as ET
from decimal import ROUND_HALF_EVEN, Decimal

import numpy as np
import pytest
from fontTools.ttLib import TTFont
from PIL import Image

import _quenlark_core as q
import font_sandbox

SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"
HREF = f"{{{XLINK_NS}}}href"
BLACK = (0, 0, 0, 255)


def well_formed(text):
    proc = subprocess.run(["xmllint", "--noout", "-"], input=text.encode("utf-8"), capture_output=True)
    assert proc.returncode == 0, proc.stderr.decode()
    return text


def parse(scene, *args, **kwargs):
    text = well_formed(scene.to_svg(*args, **kwargs))
    return ET.fromstring(text), text


def tag(name):
    return f"{{{SVG_NS}}}{name}"


def body(root):
    """The drawn elements: every child of the root but defs."""
    return [el for el in root if el.tag != tag("defs")]


def f3(v):
    """Three decimals by exact decimal arithmetic, ties to even, minus sign kept for every negative value."""
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    text = str(Decimal(v).copy_abs().quantize(Decimal("0.001"), rounding=ROUND_HALF_EVEN))
    return ("-" if math.copysign(1.0, v) < 0 else "") + text


def opacity(alpha):
    return f3(alpha / 255)


def png_of_href(href):
    prefix = "data:image/png;base64,"
    assert href.startswith(prefix)
    raw = base64.b64decode(href[len(prefix):], validate=True)
    image = Image.open(io.BytesIO(raw))
    image.load()
    return image


# ---------------------------------------------------------------------------------------------- document


def test_empty_scene_is_the_bare_document():
    assert well_formed(q.Scene(640, 480).to_svg()) == (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="{SVG_NS}" xmlns:xlink="{XLINK_NS}" width="640pt" height="480pt" viewBox="0 0 640 480">\n'
        "</svg>\n")


@pytest.mark.parametrize("width, height, w_text, h_text", [
    (612.5, 792, "612.5", "792"),
    (float("nan"), 10, "NaN", "10"),
    (1e21, 1e-7, "1000000000000000000000", "0.0000001"),
    (-0.0, float("inf"), "-0", "inf"),
    (0.1, -float("inf"), "0.1", "-inf"),
])
def test_page_size_is_the_shortest_plain_decimal(width, height, w_text, h_text):
    root, _ = parse(q.Scene(width, height))
    assert root.get("width") == w_text + "pt"
    assert root.get("height") == h_text + "pt"
    assert root.get("viewBox") == f"0 0 {w_text} {h_text}"


def test_defs_hold_style_only_with_text_and_definitions_only_with_clips():
    clipped = q.Scene(50, 50)
    clipped.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 10, 10))
    clipped.end_group()
    root, _ = parse(clipped)
    defs = root.find(tag("defs"))
    assert [el.tag for el in defs] == [tag("clipPath")]

    texted = q.Scene(50, 50)
    texted.add_text(1, 20, "ab", 12)
    root, text = parse(texted)
    defs = root.find(tag("defs"))
    assert [el.tag for el in defs] == [tag("style")]
    assert "<defs><style>\n@font-face{" in text and "</style></defs>\n" in text


def test_only_closed_groups_are_written():
    s = q.Scene(50, 50)
    s.add_path([(0, 0), (1, 1)], stroke_color=BLACK)
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_path([(2, 2), (3, 3)], stroke_color=BLACK)
    root, _ = parse(s)
    assert [el.tag for el in body(root)] == [tag("path")]


# ---------------------------------------------------------------------------------------------- numbers


F3_CASES = [0.0, -0.0, 0.0625, 0.1875, -0.0001, 1 / 3, 2.0005, 123456.789, 1e20, -1e-300, 5e-324, 0.0005,
            float("nan"), float("inf"), -float("inf")]


def test_path_data_spells_every_element_with_three_decimals():
    pts = [(F3_CASES[i], F3_CASES[i + 1]) for i in range(0, len(F3_CASES) - 1, 2)] + [(F3_CASES[-1], 7.25)]
    s = q.Scene(10, 10)
    s.add_path(pts, stroke_color=BLACK, close=True)
    root, _ = parse(s)
    (path,) = body(root)
    expected = " ".join(
        [f"M{f3(pts[0][0])} {f3(pts[0][1])}"] + [f"L{f3(x)} {f3(y)}" for x, y in pts[1:]] + ["Z"])
    assert path.get("d") == expected


def test_reference_rounding_cases_hold():
    # The table above contains exact ties and sign cases; the spellings the document must use:
    assert [f3(v) for v in (0.0625, 0.1875, -0.0, -0.0001, 0.0005)] == ["0.062", "0.188", "-0.000", "-0.000",
                                                                         "0.001"]


def test_empty_path_writes_empty_data():
    s = q.Scene(10, 10)
    s.add_path([], fill_color=BLACK, close=True)
    root, _ = parse(s)
    (path,) = body(root)
    assert path.get("d") == ""


def test_curves_and_circles_of_a_clip_are_spelt_with_c():
    s = q.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(50, 50, 20))
    s.end_group()
    root, _ = parse(s)
    d = root.find(f"{tag('defs')}/{tag('clipPath')}/{tag('path')}").get("d")
    assert re.fullmatch(r"M70\.000 50\.000 (C(-?\d+\.\d{3} ){5}-?\d+\.\d{3} ){4}Z", d)


# ---------------------------------------------------------------------------------------------- paths


@pytest.mark.parametrize("kwargs, attrs", [
    (dict(fill_rule="evenodd", stroke_color=None),
     [("fill", "none"), ("fill-rule", "evenodd"), ("stroke", "none")]),
    (dict(fill_color=(255, 16, 1, 128)),
     [("fill", "#ff1001"), ("fill-opacity", opacity(128)), ("stroke", "none")]),
    (dict(fill_color=(0, 0, 0, 0)), [("fill", "#000000"), ("fill-opacity", "0.000"), ("stroke", "none")]),
    (dict(fill_color=(10, 20, 30, 255), stroke_color=(171, 205, 239, 255), stroke_width=2.5, cap="butt",
          join="miter"),
     [("fill", "#0a141e"), ("stroke", "#abcdef"), ("stroke-width", "2.500")]),
    (dict(stroke_color=(1, 2, 3, 64), stroke_width=float("nan"), cap="round", join="bevel", dash=[3, 1.5]),
     [("fill", "none"), ("stroke", "#010203"), ("stroke-width", "NaN"), ("stroke-opacity", opacity(64)),
      ("stroke-linecap", "round"), ("stroke-linejoin", "bevel"), ("stroke-dasharray", "3.000,1.500")]),
    (dict(stroke_color=BLACK, cap="square", join="round", dash=[0.1]),
     [("fill", "none"), ("stroke", "#000000"), ("stroke-width", "1.000"), ("stroke-linecap", "square"),
      ("stroke-linejoin", "round")]),
])
def test_path_attributes_in_order(kwargs, attrs):
    s = q.Scene(10, 10)
    s.add_path([(1, 1), (5, 5)], **kwargs)
    root, _ = parse(s)
    (path,) = body(root)
    assert list(path.attrib.items()) == [("d", "M1.000 1.000 L5.000 5.000")] + attrs


# ---------------------------------------------------------------------------------------------- text


def font_faces(root):
    style = root.find(f"{tag('defs')}/{tag('style')}")
    if style is None:
        return []
    return re.findall(r"@font-face\{font-family:'([^']*)';src:url\(data:font/ttf;base64,([A-Za-z0-9+/=]*)\) "
                      r"format\('truetype'\);\}\n", style.text)


def test_text_runs_share_one_embedded_font():
    s = q.Scene(200, 100)
    s.add_text(10, 30, "lil", 12, (255, 0, 0, 128))
    s.add_text(10, 60, "", 10.5)
    s.add_text(10, 90, "ll", 10.5, (0, 128, 255, 255))
    root, _ = parse(s)
    ((family, data),) = font_faces(root)
    assert family == "QuenlarkFont0"
    font_bytes = base64.b64decode(data, validate=True)
    assert font_bytes == q.body_font_bytes()
    font = TTFont(io.BytesIO(font_bytes))
    scale = 12 / font["head"].unitsPerEm
    advances = [font["hmtx"][font.getBestCmap()[ord(c)]][0] * scale for c in "lil"]

    first, second = body(root)
    assert [first.get(k) for k in ("font-family", "font-size", "fill", "opacity", "{http://www.w3.org/XML/1998/"
                                   "namespace}space")] == ["'QuenlarkFont0', sans-serif", "12", "#ff0000",
                                                           opacity(128), "preserve"]
    xs = [float(v) for v in first.get("x").split(" ")]
    assert first.get("x").split(" ")[0] == "10.000"
    assert np.allclose(np.diff(xs), advances[:-1], atol=0.0015)
    assert first.get("y") == "30.000 30.000 30.000"
    assert first.text == "lil"
    assert second.get("font-size") == "10.5" and second.get("opacity") is None
    assert second.get("font-family") == "'QuenlarkFont0', sans-serif"


def test_text_content_is_escaped_and_stays_well_formed():
    s = q.Scene(200, 100)
    tricky = "a<b&c\"d'e>f"
    s.add_text(5, 20, tricky, 12)
    s.add_text(5, 40, "x\x01y\x0bz\ufffe\tw", 12)
    root, text = parse(s)
    assert ">a&lt;b&amp;c&quot;d'e&gt;f</text>" in text
    first, second = body(root)
    assert first.text == tricky
    # Characters XML cannot carry are replaced one for one; tab survives.
    assert second.text == "x\ufffdy\ufffdz\ufffd\tw"


def sandboxed_svg(tmp_path, family, text, folder=font_sandbox.DEJAVU):
    """The SVG of `text` at (10, 30), 20 pt, in `family`, made where the host fonts are those in `folder`; and
    the text's advance width."""
    out = font_sandbox.run(tmp_path, f"""
        q.set_sans_serif([{family!r}])
        assert q.resolved_font_name() == {family!r}
        s = q.Scene(300, 60)
        s.add_text(10, 30, {text!r}, 20.0)
        emit(s.to_svg())
        emit(s.measure_text({text!r}, 20.0))
    """, dirs=[folder])
    return ET.fromstring(well_formed(out[0])), out[1]


@pytest.mark.parametrize("text, direction", [
    pytest.param("office", "ltr", id="ligature"),
    pytest.param("Tie\u0302\u0301ng", "ltr", id="combining-marks"),
    pytest.param("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", "rtl",
                 id="right-to-left"),
])
def test_run_that_is_not_one_glyph_per_character_gives_its_start_and_direction(tmp_path, text, direction):
    root, width = sandboxed_svg(tmp_path, "DejaVu Sans", text)
    (el,) = body(root)
    assert el.text == text
    # One position only: the left edge, or the right edge of a right-to-left run, on the baseline.
    start = 10 + (width if direction == "rtl" else 0)
    assert abs(float(el.get("x")) - start) <= 0.0015 and el.get("y") == "30.000"
    assert [k for k, _ in el.attrib.items()] == [
        "x", "y", "font-family", "font-size", "fill", "{http://www.w3.org/XML/1998/namespace}space", "direction",
        "unicode-bidi"]
    assert (el.get("direction"), el.get("unicode-bidi")) == (direction, "bidi-override")


def test_run_of_one_glyph_per_character_places_every_glyph(tmp_path):
    root, width = sandboxed_svg(tmp_path, "DejaVu Sans", "Tiếng Việt")  # precomposed: one glyph each
    (el,) = body(root)
    xs = [float(v) for v in el.get("x").split(" ")]
    assert len(xs) == len("Tiếng Việt") and el.get("y") == " ".join(["30.000"] * len(xs))
    assert xs[0] == 10 and xs[-1] < 10 + width
    assert el.get("direction") is None and el.get("unicode-bidi") is None


def test_face_of_a_collection_is_embedded_on_its_own(tmp_path):
    sources = [font_sandbox.EMBEDDED / "LiberationSans-Regular.ttf",
               font_sandbox.EMBEDDED / "LiberationSans-Bold.ttf"]
    path = font_sandbox.renamed_collection(tmp_path / "pair.ttc", zip(sources, ("Collected One", "Collected Two")))
    out = font_sandbox.run(tmp_path, """
        s = q.Scene(300, 60)
        for i, family in enumerate(["Collected Two", "Collected One"]):
            q.set_sans_serif([family])
            s.add_text(10, 20 + 20 * i, "Rag", 20.0)
        emit(s.to_svg())
    """, fonts=[path])
    root = ET.fromstring(well_formed(out[0]))
    faces = font_faces(root)
    assert [family for family, _ in faces] == ["QuenlarkFont0", "QuenlarkFont1"]
    assert [el.get("font-family") for el in body(root)] == ["'QuenlarkFont0', sans-serif",
                                                            "'QuenlarkFont1', sans-serif"]
    for (_, data), source, family in zip(faces, sources[::-1], ("Collected Two", "Collected One")):
        raw = base64.b64decode(data, validate=True)
        assert raw[:4] != b"ttcf"  # a plain font file, which a browser reads at its only face
        font = TTFont(io.BytesIO(raw))
        assert font["name"].getDebugName(1) == family
        original = TTFont(source)
        for ch in "Rag":
            name = original.getBestCmap()[ord(ch)]
            ours = font["glyf"][font.getBestCmap()[ord(ch)]]
            theirs = original["glyf"][name]
            assert list(ours.getCoordinates(font["glyf"])[0]) == list(theirs.getCoordinates(original["glyf"])[0])


# A damaged directory in the second face of a collection: a record under the tag HarfBuzz reserves as "no
# value", or hinting tables whose records all name the whole file. Shaping and drawing take no notice.
DAMAGED_DIRECTORIES = {
    "reserved-tag": {b"gasp": {"tag": b"\xff\xff\xff\xff"}},
    "overlapping-tables": {t: {"offset": 0, "length": 1 << 31} for t in (b"cvt ", b"fpgm", b"prep", b"gasp")},
}


@pytest.mark.parametrize("damage", DAMAGED_DIRECTORIES)
def test_face_of_a_damaged_collection_still_travels(tmp_path, damage):
    sources = [font_sandbox.EMBEDDED / "LiberationSans-Regular.ttf",
               font_sandbox.EMBEDDED / "LiberationSans-Bold.ttf"]
    path = font_sandbox.renamed_collection(tmp_path / "pair.ttc", zip(sources, ("Collected One", "Collected Two")))
    damaged = font_sandbox.with_records(path.read_bytes(), 1, DAMAGED_DIRECTORIES[damage])
    out = font_sandbox.run(tmp_path, """
        q.set_sans_serif(["Collected Two"])
        assert q.resolved_font_name() == "Collected Two"
        s = q.Scene(300, 60)
        s.add_text(10, 30, "Rag", 20.0)
        emit(s.to_svg())
    """, fonts=[("pair.ttc", damaged)])
    ((_, data),) = font_faces(ET.fromstring(well_formed(out[0])))
    raw = base64.b64decode(data, validate=True)
    if damage == "reserved-tag":
        # The face on its own, without the record no reader can look up.
        font = TTFont(io.BytesIO(raw))
        assert font["name"].getDebugName(1) == "Collected Two" and "gasp" not in font
        bold = TTFont(sources[1])
        for table in ("glyf", "loca", "cmap", "hmtx"):
            assert font.getTableData(table) == bold.getTableData(table)
    else:
        # Rebuilt, the face would copy the whole file once for every record: the file travels as it is.
        assert raw == damaged


# ---------------------------------------------------------------------------------------------- groups


@pytest.mark.parametrize("opacity_in, written", [(1.0, None), (0.5, "0.500"), (-0.25, "0.000"), (-0.0, "0.000"),
                                                 (-float("inf"), "0.000"), (float("nan"), None), (2.0, None),
                                                 (0.1, "0.100")])
def test_group_opacity(opacity_in, written):
    s = q.Scene(10, 10)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity_in)
    s.end_group()
    root, text = parse(s)
    (g,) = body(root)
    assert g.get("opacity") == written
    if written is None:
        assert "\n<g>\n</g>\n" in text


@pytest.mark.parametrize("matrix, written", [
    ((1, 0, 0, 1, 0, 0), None),
    ((2, 0.5, -0.25, 1, 3, -4), "matrix(2.000,0.500,-0.250,1.000,3.000,-4.000)"),
    ((1, 0, 0, 1, float("nan"), 0), "matrix(1.000,0.000,0.000,1.000,NaN,0.000)"),
])
def test_group_matrix(matrix, written):
    s = q.Scene(10, 10)
    s.begin_group(*matrix)
    s.end_group()
    root, _ = parse(s)
    (g,) = body(root)
    assert g.get("transform") == written


def test_clips_are_numbered_in_the_order_groups_start():
    s = q.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(0, 0, 50, 50))
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(1, 2, -3, 4))
    s.end_group()
    s.end_group()
    s.end_group()
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(5, 5, 5, 5), opacity=0.5)
    s.end_group()
    root, text = parse(s)
    clips = root.find(tag("defs")).findall(tag("clipPath"))
    assert [c.get("id") for c in clips] == ["clip0", "clip1", "clip2"]
    assert all(c.get("clipPathUnits") == "userSpaceOnUse" for c in clips)
    assert clips[1].find(tag("path")).get("d") == "M1.000 2.000 L-2.000 2.000 L-2.000 6.000 L1.000 6.000 Z"
    outer, last = body(root)
    assert outer.get("clip-path") == "url(#clip0)"
    assert outer[0].attrib == {} and outer[0][0].get("clip-path") == "url(#clip1)"
    assert list(last.attrib.items()) == [("opacity", "0.500"), ("clip-path", "url(#clip2)")]
    assert '<clipPath id="clip0" clipPathUnits="userSpaceOnUse"><path d="' in text


# ---------------------------------------------------------------------------------------------- markers


def test_markers_share_one_template_and_empty_nodes_use_no_number():
    s = q.Scene(100, 100)
    s.add_markers_xform([], [], 1, 0, 1, 0, "s", 4, BLACK)
    s.add_markers_xform([1, float("nan"), 3], [2, 5, 4.5], 2, 1, 1, 0, "s", 4, (255, 0, 0, 100),
                        edge_color=(0, 255, 0, 255), edge_width=0.5)
    s.add_markers_xform([7], [8], 1, 0, 1, 0, "+", 6, (0, 0, 255, 255))
    root, _ = parse(s)
    templates = root.find(tag("defs")).findall(tag("path"))
    assert [t.get("id") for t in templates] == ["m0", "m1"]
    assert templates[0].get("d") == "M-2.000 -2.000 L2.000 -2.000 L2.000 2.000 L-2.000 2.000 Z"
    filled, crosses = body(root)
    assert list(filled.attrib.items()) == [
        ("fill", "#ff0000"), ("fill-opacity", opacity(100)), ("stroke", "#00ff00"), ("stroke-width", "0.500"),
        ("stroke-linecap", "round"), ("stroke-linejoin", "round")]
    assert [(u.get(HREF), u.get("x"), u.get("y")) for u in filled] == [
        ("#m0", "3.000", "2.000"), ("#m0", "7.000", "4.500")]
    assert crosses.get("fill") == "none" and crosses.get("stroke") == "#0000ff"
    assert [u.get(HREF) for u in crosses] == ["#m1"]


def test_per_position_colours():
    s = q.Scene(100, 100)
    s.add_markers_xform_colored([1, 2, 3], [1, float("inf"), 3], 1, 0, 1, 0, "o", 4,
                                [(255, 0, 0, 255), (0, 255, 0, 10), (0, 0, 255, 20)])
    root, _ = parse(s)
    (g,) = body(root)
    # The node's own fill is the first kept colour.
    assert list(g.attrib.items()) == [("fill", "#ff0000"), ("stroke", "none")]
    assert [list(u.attrib.items()) for u in g] == [
        [(HREF, "#m0"), ("x", "1.000"), ("y", "1.000"), ("fill", "#ff0000")],
        [(HREF, "#m0"), ("x", "3.000"), ("y", "3.000"), ("fill", "#0000ff"), ("fill-opacity", opacity(20))]]


# ---------------------------------------------------------------------------------------------- images


def checker(width, height):
    rng = np.random.default_rng(width * 1000 + height)
    return rng.integers(0, 256, size=(height, width, 4), dtype=np.uint8)


@pytest.mark.parametrize("size, rect, dpi, embedded", [
    (50, (100, 100), 200, (278, 278)),
    (50, (100, 100), 72, (100, 100)),
    (1000, (100, 100), 200, (278, 278)),
    (150, (100, 100), 200, None),
    (50, (100, 100), 0, (278, 278)),
    (50, (100, 100), -3, (278, 278)),
    (50, (100, 100), float("nan"), (278, 278)),
    (50, (100, 100), float("inf"), (278, 278)),
    (50, (100, 100), None, (278, 278)),
    (50, (-100, 100), 72, (100, 100)),
])
def test_embedded_raster_size(size, rect, dpi, embedded):
    pixels = checker(size, size)
    s = q.Scene(300, 300)
    s.add_image(pixels.tobytes(), size, size, 150, 20, *rect)
    root, _ = parse(s) if dpi is None else parse(s, dpi)
    (image,) = body(root)
    w, h = rect
    assert list(image.attrib.items())[:5] == [("x", f3(min(150, 150 + w))), ("y", "20.000"),
                                              ("width", f3(abs(w))), ("height", f3(abs(h))),
                                              ("preserveAspectRatio", "none")]
    decoded = png_of_href(image.get(HREF))
    assert decoded.mode == "RGBA"
    if embedded is None:
        assert decoded.size == (size, size)
        assert np.array_equal(np.asarray(decoded), pixels)
    else:
        assert decoded.size == embedded


def test_group_scale_enlarges_the_embedded_raster_and_rotation_does_not():
    def embedded(matrix):
        s = q.Scene(300, 300)
        s.begin_group(*matrix)
        s.add_image(checker(50, 50).tobytes(), 50, 50, 0, 0, 100, 100)
        s.end_group()
        root, _ = parse(s, 72)
        return png_of_href(body(root)[0][0].get(HREF)).size

    assert embedded((2, 0, 0, 2, 0, 0)) == (200, 200)
    assert embedded((0, 1, -1, 0, 0, 0)) == (100, 100)


def test_nested_groups_size_the_raster_by_their_product():
    # An anisotropic scale outside a quarter turn: the order of the product decides which image axis is
    # stretched.
    outer, inner = (2, 0, 0, 1, 5, 0), (0, 1, -1, 0, 0, 7)
    s = q.Scene(300, 300)
    s.begin_group(*outer)
    s.begin_group(*inner)
    s.add_image(checker(50, 50).tobytes(), 50, 50, 0, 0, 100, 100)
    s.end_group()
    s.end_group()
    root, _ = parse(s, 72)

    def linear(m):
        a, b, c, d, _, _ = m
        return np.array([[a, c], [b, d]], dtype=float)

    product = linear(outer) @ linear(inner)
    expected = tuple(int(round(np.hypot(*product[:, k]) * 100)) for k in (0, 1))
    assert png_of_href(body(root)[0][0][0].get(HREF)).size == expected


def test_flat_colour_bar_keeps_its_width():
    s = q.Scene(500, 400)
    s.add_image(checker(1, 256).tobytes(), 1, 256, 0, 0, 400, 300)
    root, _ = parse(s)
    assert png_of_href(body(root)[0].get(HREF)).size == (1, 833)


@pytest.mark.parametrize("rect, dpi", [((1e9, 0.001), 72), ((0.001, 1e9), 72), ((1e12, 1e-6), 300)])
def test_thin_strip_is_embedded_within_the_pixel_budget(rect, dpi):
    s = q.Scene(10, 10)
    s.add_image(checker(2, 2).tobytes(), 2, 2, 0, 0, *rect)
    root, _ = parse(s, dpi)
    href = body(root)[0].get(HREF)
    header = Image.open(io.BytesIO(base64.b64decode(href[len("data:image/png;base64,"):], validate=True)))
    width, height = header.size
    assert width * height <= 16_000_000
    # The long axis still gets as many pixels as the budget allows.
    assert max(width, height) == 16_000_000


@pytest.mark.parametrize("rgba, width, height", [
    (b"", 0, 5),
    (b"", 5, 0),
    (bytes(4 * 3 * 3 - 1), 3, 3),
    (bytes(4 * 3 * 3 + 4), 3, 3),
], ids=["no-columns", "no-rows", "short-buffer", "long-buffer"])
def test_images_without_pixels_to_show_are_left_out(rgba, width, height):
    # As in the raster export: such an image draws nothing, and the rest of the document is written.
    s = q.Scene(10, 10)
    s.add_path([(0, 0), (1, 1)], stroke_color=BLACK)
    s.add_image(rgba, width, height, 0, 0, 3, 3)
    s.add_image(checker(2, 2).tobytes(), 2, 2, 5, 5, 2, 2)
    root, _ = parse(s, 72)
    path, image = body(root)
    assert path.tag == tag("path") and image.tag == tag("image")
    assert (image.get("x"), image.get("y")) == ("5.000", "5.000")
    assert np.array_equal(np.asarray(png_of_href(image.get(HREF))), checker(2, 2))


# ---------------------------------------------------------------------------------------------- drawn


def rsvg_pixels(text, width, height):
    proc = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png"],
                          input=text.encode("utf-8"), capture_output=True, check=True)
    return np.asarray(Image.open(io.BytesIO(proc.stdout)).convert("RGBA")).astype(int)


def our_pixels(scene, dpi):
    return np.asarray(Image.open(io.BytesIO(scene.to_png(dpi, True))).convert("RGBA")).astype(int)


def premultiplied(px):
    return np.concatenate([px[..., :3] * px[..., 3:] / 255.0, px[..., 3:]], axis=-1)


def drawn_scene():
    s = q.Scene(160, 120)
    s.add_path([(10, 10), (150, 10), (150, 110), (10, 110)], fill_color=(230, 240, 250, 255), close=True)
    s.add_path([(20, 100), (60, 30), (100, 80), (140, 20)], stroke_color=(200, 30, 30, 255), stroke_width=3,
               join="miter")
    s.add_path([(20, 20), (60, 20), (60, 60), (20, 60)], fill_color=(0, 120, 0, 128),
               stroke_color=(0, 0, 0, 255), stroke_width=1.5, close=True, dash=[6, 3])
    s.begin_group(1, 0, 0, 1, 80, 50, clip=(0, 0, 40, 40), opacity=0.6)
    s.add_path([(-20, -20), (60, -20), (60, 60), (-20, 60)], fill_color=(0, 0, 200, 255), close=True)
    s.end_group()
    s.add_markers_xform([30, 50, 70], [90, 95, 100], 1, 0, 1, 0, "o", 8, (255, 160, 0, 255),
                        edge_color=(0, 0, 0, 255), edge_width=1)
    s.add_markers_xform_colored([100, 120], [100, 100], 1, 0, 1, 0, "s", 8,
                                [(255, 0, 255, 255), (0, 200, 200, 180)])
    img = np.zeros((4, 4, 4), dtype=np.uint8)
    img[..., 0] = np.arange(4)[None, :] * 80
    img[..., 2] = np.arange(4)[:, None] * 80
    img[..., 3] = 255
    s.add_image(img.tobytes(), 4, 4, 110, 20, 32, 32)
    return s


def test_a_real_renderer_draws_what_the_raster_export_draws():
    s = drawn_scene()
    ours = premultiplied(our_pixels(s, 144))
    theirs = premultiplied(rsvg_pixels(well_formed(s.to_svg(144)), 320, 240))
    assert ours.shape == theirs.shape
    diff = np.abs(ours - theirs)
    assert diff.mean() < 1.5
    # Edges may differ by anti-aliasing; interiors must agree.
    assert np.mean(diff.max(axis=-1) > 40) < 0.02


def test_unpainted_page_stays_transparent():
    s = q.Scene(40, 30)
    s.add_path([(0, 0), (10, 0), (10, 10), (0, 10)], fill_color=(255, 0, 0, 255), close=True)
    px = rsvg_pixels(well_formed(s.to_svg()), 40, 30)
    assert px[20:, 20:, 3].max() == 0
    assert tuple(px[5, 5]) == (255, 0, 0, 255)


# ---------------------------------------------------------------------------------------------- calls


def test_signature_and_argument_errors():
    assert q.Scene.to_svg.__text_signature__ == "($self, dpi=...)"
    s = q.Scene(1, 1)
    with pytest.raises(TypeError, match="^argument 'dpi': must be real number, not str$"):
        s.to_svg("72")
    with pytest.raises(TypeError):
        s.to_svg(72, 1)
    assert s.to_svg(72) == s.to_svg(dpi=1) == s.to_svg()


def test_export_during_a_drawing_call_is_refused():
    s = q.Scene(10, 10)
    seen = []

    class Points:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i:
                raise IndexError
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                s.to_svg()
            seen.append(True)
            return (0.0, 0.0)

    s.add_path(Points())
    assert seen


def test_drawing_while_converting_dpi_is_refused():
    s = q.Scene(10, 10)

    class Dpi:
        def __float__(self):
            with pytest.raises(RuntimeError, match="^Already borrowed$"):
                s.add_path([(0, 0)])
            return 72.0

    s.to_svg(Dpi())


def test_threads_export_at_once_and_documents_repeat():
    scenes = [drawn_scene() for _ in range(2)]
    for sc in scenes:
        sc.add_text(5, 115, "threads", 9)
    expected = scenes[0].to_svg(150)
    assert scenes[1].to_svg(150) == expected  # fresh numbering in every document
    results = [None] * 8
    start = threading.Barrier(len(results))

    def export(i):
        start.wait()
        results[i] = scenes[i % 2].to_svg(150)

    threads = [threading.Thread(target=export, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == expected for r in results)

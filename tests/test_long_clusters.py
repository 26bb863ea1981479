"""Labels made of thousands of marks, joiners or bidi controls after one letter: measured, drawn and exported
whole. The shaper takes them in calls of at most 128 such characters in a row; real clusters are far shorter."""
import io
import subprocess
import xml.etree.ElementTree as ET

import numpy as np
import pytest
from PIL import Image

import _quenlark_core as q
from test_pdf_export import Pdf, shown_glyphs

SVG = "{http://www.w3.org/2000/svg}"

# (label, a short label that measures the same, glyphs the PDF shows): marks advance by nothing wherever
# they stand, and joiners and bidi controls draw nothing.
LONG_LABELS = [
    pytest.param("\u05d0" + "\u05b8" * 20000, "\u05d0\u05b8", 20001, id="hebrew letter and points"),
    pytest.param("a" + "\u05b8" * 20000, "a\u05b8", 20001, id="latin letter and hebrew points"),
    # The letter and its first accent compose into one glyph.
    pytest.param("a" + "\u0301" * 20000, "a\u0301", 20000, id="latin letter and accents"),
    # Each joiner after the letter is shown as a glyph of its own that draws nothing, for readers to take.
    pytest.param("a" + "\u200d" * 50000, "a", 50001, id="latin letter and joiners"),
    pytest.param("\u2068" * 50000 + "\u05d0" + "\u2069" * 50000, "\u05d0", None, id="letter in nested isolates"),
]


@pytest.mark.parametrize("label, short, glyphs", LONG_LABELS)
def test_long_runs_measure_as_their_short_form(label, short, glyphs):
    s = q.Scene(1, 1)
    assert s.measure_text(label, 10.0) == s.measure_text(short, 10.0)


@pytest.mark.parametrize("label, short, glyphs", LONG_LABELS)
def test_long_runs_export_whole(tmp_path, label, short, glyphs):
    s = q.Scene(300, 60)
    s.add_text(10, 40, label, 20.0)
    ink = (np.asarray(Image.open(io.BytesIO(s.to_png(dpi=72))).convert("L")) < 128).sum()
    assert ink > 20
    svg_text = "".join(t.text for t in ET.fromstring(s.to_svg()).iter(SVG + "text"))
    pdf = Pdf(s.to_pdf(), tmp_path)
    if glyphs is not None:
        assert svg_text == label
        assert len(shown_glyphs(pdf.content())) == glyphs
    else:
        # The isolates draw nothing: the SVG holds the letter alone.
        assert svg_text == short


@pytest.mark.parametrize("label", [
    pytest.param("a" + "\u0301\u0300" * 150, id="latin"),
    pytest.param("\u05d0" + "\u05b8\u05b4" * 100 + "\u05d1", id="hebrew"),
])
def test_marks_past_one_shaping_call_read_back(tmp_path, label):
    # 300 and 200 marks in a row: the text is shaped in three and two calls, and reads back whole. The marks
    # alternate, since readers drop the second of two like glyphs drawn on one another (a fake bold); MuPDF
    # reads it, since poppler keeps only a few of the marks stacked on one letter, even of five.
    s = q.Scene(300, 60)
    s.add_text(10, 40, label, 20.0)
    pdf = Pdf(s.to_pdf(), tmp_path)
    mupdf = subprocess.run(["mutool", "draw", "-q", "-F", "txt", str(pdf.path)], capture_output=True, text=True,
                           check=True).stdout.strip()
    assert mupdf == label

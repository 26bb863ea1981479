"""Text drawn from several host faces: a cluster or a joiner sequence whose letters come from a fallback face is
shaped whole in that face, and a fallback family found under an older name of the same font takes its place
in the list."""
from __future__ import annotations

import base64
import io
import re
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import font_sandbox

NOTO = Path("/usr/share/fonts/truetype/noto")
FREESERIF = font_sandbox.FREEFONT / "FreeSerif.ttf"
DEJAVU_SANS = font_sandbox.DEJAVU / "DejaVuSans.ttf"
SYMBOLS2 = NOTO / "NotoSansSymbols2-Regular.ttf"

pytestmark = pytest.mark.skipif(shutil.which("mutool") is None, reason="needs mutool")


def drawn(tmp_path: Path, family: str, text: str, fonts) -> dict:
    """The PDF, PNG and missing-glyph report of one line of text in `family`, where the host faces are only
    `fonts` (the embedded faces are always there)."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    out = font_sandbox.run(tmp_path, f"""
        import base64
        q.set_sans_serif([{family!r}])
        emit(q.resolved_font_name())
        s = q.Scene(200, 50)
        s.add_text(10, 35, {text!r}, 24.0)
        emit(base64.b64encode(s.to_pdf()).decode())
        emit(base64.b64encode(s.to_png(144)).decode())
        emit(s.missing_glyphs({text!r}))
    """, fonts=fonts)
    assert out[0] == family
    pdf = tmp_path / "line.pdf"
    pdf.write_bytes(base64.b64decode(out[1]))
    png = np.asarray(Image.open(io.BytesIO(base64.b64decode(out[2]))).convert("L")).astype(int)
    (tmp_path / "line.png").write_bytes(base64.b64decode(out[2]))
    return {"pdf": pdf, "png": png, "missing": out[3]}


def traced(pdf: Path):
    """(font, glyph id, x, y) of every glyph drawn, in drawing order, as MuPDF finds them."""
    trace = subprocess.run(["mutool", "trace", str(pdf)], capture_output=True, text=True, check=True).stdout
    glyphs = []
    for block in re.findall(r'<fill_text[^>]*>(.*?)</fill_text>', trace, re.S):
        for span_font, body in re.findall(r'<span font="([^"]+)"[^>]*>(.*?)</span>', block, re.S):
            font = span_font.split("+")[-1]
            for gid, x, y in re.findall(r'<g unicode="[^"]*" glyph="(\d+)" x="([^"]+)" y="([^"]+)"', body):
                glyphs.append((font, int(gid), round(float(x), 2), round(float(y), 2)))
    return sorted(glyphs, key=lambda g: (g[2], g[1]))


# A letter, a joiner and the letter it joins: the joiner asks for the half form of ka, the eyelash ra of
# Marathi, and the joined ra of Sinhala. Liberation Sans has none of these letters, but maps the joiner.
@pytest.mark.skipif(not FREESERIF.exists(), reason="needs fonts-freefont-ttf")
@pytest.mark.parametrize("text", ["\u0915\u094d\u200d\u0937", "\u0930\u094d\u200d\u092f\u093e",
                                  "\u0dc1\u0dca\u200d\u0dbb\u0dd3"], ids=["half-form", "eyelash-ra", "sinhala"])
def test_a_joiner_between_fallback_letters_is_shaped_with_them(tmp_path, text):
    body = drawn(tmp_path / "body", "Liberation Sans", text, [FREESERIF])
    alone = drawn(tmp_path / "alone", "FreeSerif", text, [FREESERIF])
    got = traced(body["pdf"])
    # Every glyph comes from FreeSerif, one run, as when FreeSerif is the body face.
    assert {font for font, *_ in got} == {"FreeSerif"}
    assert got == traced(alone["pdf"])
    assert np.array_equal(body["png"], alone["png"])
    assert body["missing"] == []
    # The joiner changes the glyphs: without it the same letters are shaped otherwise.
    without = drawn(tmp_path / "without", "Liberation Sans", text.replace("\u200d", ""), [FREESERIF])
    assert [g[1] for g in traced(without["pdf"])] != [g[1] for g in got]


@pytest.mark.skipif(not (FREESERIF.exists() and DEJAVU_SANS.exists()), reason="needs FreeSerif and DejaVu Sans")
def test_marks_stay_with_the_face_of_their_letter(tmp_path):
    # U+0301 is in Liberation Sans, U+0938 and U+093F are not: the acute after the Devanagari letter is
    # drawn in the letter's face (one cluster), the one after a Latin letter in the body face.
    text = "a\u0301 \u0938\u093f\u0301"
    got = traced(drawn(tmp_path / "mixed", "Liberation Sans", text, [FREESERIF])["pdf"])
    fonts = [font for font, *_ in got]
    assert fonts[0] == "LiberationSans" and fonts[-3:] == ["FreeSerif"] * 3, got


@pytest.mark.skipif(not (SYMBOLS2.exists() and DEJAVU_SANS.exists()), reason="needs fonts-noto-core, DejaVu Sans")
def test_noto_sans_symbols_2_under_its_older_name_is_a_fallback(tmp_path):
    from fontTools.ttLib import TTFont

    assert TTFont(SYMBOLS2)["name"].getDebugName(1) == "Noto Sans Symbols2"
    text = "\U0001f44d \U0001f30d"
    got = drawn(tmp_path / "line", "DejaVu Sans", text, [DEJAVU_SANS, SYMBOLS2])
    assert got["missing"] == []
    glyphs = traced(got["pdf"])
    # The space between them stays in their run.
    assert [font for font, *_ in glyphs] == ["NotoSansSymbols2-Regular"] * 3
    assert all(gid != 0 for _, gid, *_ in glyphs)
    # Without that face the two are boxes and are reported missing.
    bare = drawn(tmp_path / "bare", "DejaVu Sans", text, [DEJAVU_SANS])
    assert bare["missing"] == ["\U0001f44d", "\U0001f30d"]


@pytest.mark.skipif(not (SYMBOLS2.exists() and FREESERIF.exists()), reason="needs fonts-noto-core, FreeSerif")
def test_the_older_name_keeps_its_place_in_the_list(tmp_path):
    # U+2654 (white chess king) is in Noto Sans Symbols 2 and in FreeSerif, which comes later in the list;
    # a copy of the face registered under the list's own name comes before one under the older name.
    from fontTools.ttLib import TTFont

    king = "\u2654"
    assert ord(king) in TTFont(FREESERIF).getBestCmap() and ord(king) in TTFont(SYMBOLS2).getBestCmap()
    got = traced(drawn(tmp_path / "older", "Liberation Sans", king, [FREESERIF, SYMBOLS2])["pdf"])
    assert [font for font, *_ in got] == ["NotoSansSymbols2-Regular"]
    renamed = TTFont(SYMBOLS2)
    for record in renamed["name"].names:
        if record.nameID in (1, 16):
            record.string = "Noto Sans Symbols 2"
        if record.nameID == 6:
            record.string = "NotoSansSymbols2Renamed"
    buf = io.BytesIO()
    renamed.save(buf)
    both = traced(drawn(tmp_path / "both", "Liberation Sans", king,
                        [SYMBOLS2, ("renamed.ttf", buf.getvalue())])["pdf"])
    assert [font for font, *_ in both] == ["NotoSansSymbols2Renamed"]


def read_back(pdf: Path):
    """The page's text as poppler and MuPDF give it, after qpdf has found the file sound. Poppler marks
    right-to-left stretches with bidi embedding controls, which are left out here."""
    check = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    poppler = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
    mupdf = subprocess.run(["mutool", "draw", "-q", "-F", "txt", str(pdf)], capture_output=True, text=True,
                           check=True).stdout
    return re.sub("[\u202a-\u202e]", "", poppler).strip(), mupdf.strip()


# Characters that draw nothing in a run of a fallback face that starts further along the line, and in a
# cluster drawn without width (FreeSerif's eyelash ra, drawn over the letter after it): both readers keep the
# letters in order and the joiner or selector where it stands, or (MuPDF, inside a cluster) leave it out.
@pytest.mark.skipif(not (FREESERIF.exists() and DEJAVU_SANS.exists()), reason="needs FreeSerif and DejaVu Sans")
@pytest.mark.parametrize("text", [
    "Hello \u0915\u094d\u200d\u0937",
    "Hello \u2764\ufe0f ok",
    "\u0930\u094d\u200d\u092f\u093e",
    "x \u0930\u094d\u200d\u092f\u093e y",
], ids=["joiner-after-latin", "selector-after-latin", "eyelash-ra", "eyelash-ra-between-words"])
def test_characters_that_draw_nothing_read_where_they_stand_in_any_run(tmp_path, text):
    poppler, mupdf = read_back(drawn(tmp_path, "Liberation Sans", text, [FREESERIF, DEJAVU_SANS])["pdf"])
    assert poppler == text
    assert mupdf in (text, text.replace("\u200d", "").replace("\ufe0f", ""))

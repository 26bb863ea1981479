"""Lines that mix directions or scripts, drawn in host faces: each stretch of one bidi level and one script is
shaped as HarfBuzz shapes it on its own, the stretches stand in the order of the Unicode bidirectional
algorithm, the raster export looks like headless Chromium's own layout of the same string, and PDF readers
extract the line in reading order."""
from __future__ import annotations

import base64
import io
import re
import shutil
import subprocess
from dataclasses import dataclass
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import font_sandbox
from reader_text import check_reading
from test_svg_browser import CHROMIUM, chromium_pixels

NOTO = Path("/usr/share/fonts/truetype/noto")
FREESERIF = font_sandbox.FREEFONT / "FreeSerif.ttf"
DEJAVU_SANS = font_sandbox.DEJAVU / "DejaVuSans.ttf"
NOTO_SANS_ARABIC = NOTO / "NotoSansArabic-Regular.ttf"
LIBERATION_SANS = font_sandbox.EMBEDDED / "LiberationSans-Regular.ttf"

WIDTH, HEIGHT = 360, 40  # points; Chromium draws nothing into a window 100 pixels tall, so keep it lower
ORIGIN = (10.0, 28.0)
SIZE = 20.0
DPI = 144

# A line of one script and one direction in each face: how far Chromium and our raster export differ anyway.
SINGLE_SCRIPT = {
    FREESERIF: ("Plain Latin words", False),
    DEJAVU_SANS: ("Plain Latin words", False),
    LIBERATION_SANS: ("Plain Latin words", False),
    NOTO_SANS_ARABIC: ("\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", True),
}


@dataclass(frozen=True)
class Piece:
    text: str
    direction: str  # "ltr" or "rtl"
    script: str  # ISO 15924
    face: Path | None = None  # None: the line's face


@dataclass(frozen=True)
class Line:
    face: Path  # the body face
    family: str
    text: str
    rtl: bool  # the first strong character reads right to left
    pieces: tuple[Piece, ...]  # left to right on the line
    fallbacks: tuple[Path, ...] = ()  # more host faces
    # Poppler orders the words of a line by the direction of most of the page's letters and puts marks that
    # share their base's position on a line of their own; a PDF that Chromium prints of these strings
    # extracts the same way.
    poppler_reads_it: bool = False
    # How MuPDF's text compares with the line (reader_text.check_reading): a vowel sign drawn before its
    # consonant, and the points of a Hebrew letter, come back in drawing order; a bracket in right-to-left
    # text as the glyph drawn.
    mupdf_reads: str = "same"


LINES = [
    pytest.param(Line(FREESERIF, "FreeSerif", "Hello \u0939\u093f\u0928\u094d\u0926\u0940", False, (
        Piece("Hello ", "ltr", "Latn"), Piece("\u0939\u093f\u0928\u094d\u0926\u0940", "ltr", "Deva")),
        poppler_reads_it=True, mupdf_reads="drawn"), id="devanagari-after-latin"),
    pytest.param(Line(DEJAVU_SANS, "DejaVu Sans", "Total \u0645\u0631\u062d\u0628\u0627 world", False, (
        Piece("Total ", "ltr", "Latn"), Piece("\u0645\u0631\u062d\u0628\u0627", "rtl", "Arab"),
        Piece(" ", "ltr", "Arab"), Piece("world", "ltr", "Latn"))), id="arabic-inside-latin"),
    pytest.param(Line(DEJAVU_SANS, "DejaVu Sans", "Hello \u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd", False, (
        Piece("Hello ", "ltr", "Latn"), Piece("\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd", "rtl", "Hebr")),
        mupdf_reads="nfd"), id="pointed-hebrew-after-latin"),
    pytest.param(Line(DEJAVU_SANS, "DejaVu Sans", "\u0627\u0644\u0639\u062f\u062f 123", True, (
        Piece("123", "ltr", "Arab"), Piece("\u0627\u0644\u0639\u062f\u062f ", "rtl", "Arab")),
        poppler_reads_it=True), id="arabic-with-digits"),
    pytest.param(Line(DEJAVU_SANS, "DejaVu Sans", "\u05e9\u05dc\u05d5\u05dd world", True, (
        Piece("world", "ltr", "Latn"), Piece("\u05e9\u05dc\u05d5\u05dd ", "rtl", "Hebr"))), id="hebrew-then-latin"),
    pytest.param(Line(DEJAVU_SANS, "DejaVu Sans", "\u05e9\u05dc\u05d5\u05dd (abc) \u05e2\u05d5\u05dc\u05dd", True, (
        Piece(") \u05e2\u05d5\u05dc\u05dd", "rtl", "Hebr"), Piece("abc", "ltr", "Latn"),
        Piece("\u05e9\u05dc\u05d5\u05dd (", "rtl", "Hebr")), mupdf_reads="mirrored"),
        id="latin-in-brackets-inside-hebrew"),
    pytest.param(Line(NOTO_SANS_ARABIC, "Noto Sans Arabic", "\u0627\u0644\u0633\u0639\u0631 1,234.50", True, (
        Piece("1,234.50", "ltr", "Arab"), Piece("\u0627\u0644\u0633\u0639\u0631 ", "rtl", "Arab")),
        poppler_reads_it=True), id="arabic-with-a-decimal-number"),
    # Liberation Sans has no Arabic: the Arabic word comes from the DejaVu Sans fallback.
    pytest.param(Line(LIBERATION_SANS, "Liberation Sans", "Total \u0645\u0631\u062d\u0628\u0627 world", False, (
        Piece("Total ", "ltr", "Latn"), Piece("\u0645\u0631\u062d\u0628\u0627", "rtl", "Arab", DEJAVU_SANS),
        Piece(" ", "ltr", "Arab"), Piece("world", "ltr", "Latn")), fallbacks=(DEJAVU_SANS,)),
        id="arabic-from-a-fallback-face"),
]


@dataclass
class Rendered:
    png: np.ndarray
    single_script_png: np.ndarray
    pdf: Path
    measure: float
    math: list  # the line through add_math as plain text and inside \text{}, as PDF files


def render(line: Line, work: Path) -> Rendered:
    for face in (line.face, *line.fallbacks):
        if not face.exists():
            pytest.skip(f"needs {face}")
    single, _ = SINGLE_SCRIPT[line.face]
    out = font_sandbox.run(work, f"""
        import base64
        q.set_sans_serif([{line.family!r}])
        emit(q.resolved_font_name())
        def scene(text, math=False):
            s = q.Scene({WIDTH}, {HEIGHT})
            (s.add_math if math else s.add_text)({ORIGIN[0]}, {ORIGIN[1]}, text, {SIZE})
            return s
        def b64(data):
            return base64.b64encode(data).decode()
        emit(b64(scene({line.text!r}).to_png({DPI})))
        emit(b64(scene({single!r}).to_png({DPI})))
        emit(b64(scene({line.text!r}).to_pdf()))
        emit(q.Scene(1, 1).measure_text({line.text!r}, {SIZE}))
        emit(b64(scene({line.text!r}, math=True).to_pdf()))
        emit(b64(scene({"$\\text{" + line.text + "}$"!r}, math=True).to_pdf()))
    """, fonts=(line.face, *line.fallbacks))
    assert out[0] == line.family
    pixels = [np.asarray(Image.open(io.BytesIO(base64.b64decode(o))).convert("RGB")).astype(int) for o in out[1:3]]
    pdfs = []
    for name, data in zip(("line.pdf", "math.pdf", "text-command.pdf"), (out[3], out[5], out[6])):
        (work / name).write_bytes(base64.b64decode(data))
        check = subprocess.run(["qpdf", "--check", str(work / name)], capture_output=True, text=True)
        assert check.returncode == 0, check.stdout + check.stderr
        pdfs.append(work / name)
    return Rendered(pixels[0], pixels[1], pdfs[0], out[4], pdfs[1:])


@pytest.fixture(scope="module")
def rendered(tmp_path_factory):
    cache = {}

    def get(line: Line) -> Rendered:
        if line not in cache:
            cache[line] = render(line, tmp_path_factory.mktemp("line"))
        return cache[line]

    return get


def browser_reference(text: str, rtl: bool, faces, work: Path) -> Path:
    """An SVG document in which Chromium lays the string out itself: one text element in the given faces
    (the first, then the fallbacks), with the paragraph direction of the string and no bidi override; its
    left edge at the origin."""
    rules = "".join(f"@font-face{{font-family:'F{i}';src:url(data:font/ttf;base64,"
                    f"{base64.b64encode(face.read_bytes()).decode()}) format('truetype');}}"
                    for i, face in enumerate(faces))
    families = ", ".join(f"'F{i}'" for i in range(len(faces)))
    direction = ' direction="rtl" text-anchor="end"' if rtl else ""
    escaped = text.replace("&", "&amp;").replace("<", "&lt;")
    path = work / "reference.svg"
    path.write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}pt" height="{HEIGHT}pt" '
        f'viewBox="0 0 {WIDTH} {HEIGHT}"><defs><style>{rules}</style></defs>'
        f'<text x="{ORIGIN[0]}" y="{ORIGIN[1]}" font-family="{families}" font-size="{SIZE}" xml:space="preserve"'
        f"{direction}>{escaped}</text></svg>\n", encoding="utf-8")
    return path


def difference_to_chromium(ours: np.ndarray, text: str, rtl: bool, faces, work: Path) -> float:
    height, width = ours.shape[:2]
    theirs = chromium_pixels(browser_reference(text, rtl, faces, work), width, height, work)
    assert (theirs.min(axis=2) < 128).sum() > 500  # Chromium drew the text
    assert (ours.min(axis=2) < 128).sum() > 500
    return float(np.abs(ours - theirs).mean())


@pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")
@pytest.mark.parametrize("line", LINES)
def test_raster_export_looks_as_chromium_lays_the_string_out(rendered, line, tmp_path):
    got = rendered(line)
    faces = (line.face, *line.fallbacks)
    single, single_rtl = SINGLE_SCRIPT[line.face]
    baseline = difference_to_chromium(got.single_script_png, single, single_rtl, faces, tmp_path)
    mixed = difference_to_chromium(got.png, line.text, line.rtl, faces, tmp_path)
    # Shaped as one run in one direction, these lines differ from Chromium's by 2.5 to 10 (a mean over all
    # pixels and channels); a line of one script differs by 0.3 to 1.6.
    assert mixed <= 2 * baseline, (mixed, baseline)


def traced_glyphs(pdf: Path):
    """(x, y, glyph id) of every glyph MuPDF finds on the page, left to right."""
    trace = subprocess.run(["mutool", "trace", str(pdf)], capture_output=True, text=True, check=True).stdout
    glyphs = [(float(x), float(y), int(gid)) for gid, x, y in
              re.findall(r'<g unicode="[^"]*" glyph="(\d+)" x="([^"]+)" y="([^"]+)"', trace)]
    return sorted(glyphs)


def harfbuzz_glyphs(line: Line):
    """(x, y, glyph id) of each piece shaped by HarfBuzz on its own, in its own direction and script, the
    pieces placed left to right on one pen from the origin."""
    import uharfbuzz as hb

    pen = np.float32(ORIGIN[0])
    glyphs = []
    for piece in line.pieces:
        face = hb.Face(hb.Blob.from_file_path(str(piece.face or line.face)))
        buf = hb.Buffer()
        buf.add_str(piece.text)
        buf.direction, buf.script = piece.direction, piece.script
        hb.shape(hb.Font(face), buf)
        scale = np.float32(SIZE) / np.float32(face.upem)
        for info, pos in zip(buf.glyph_infos, buf.glyph_positions):
            glyphs.append((float(pen + np.float32(pos.x_offset) * scale),
                           float(np.float32(ORIGIN[1]) - np.float32(pos.y_offset) * scale), info.codepoint))
            pen += np.float32(pos.x_advance) * scale
    return sorted(glyphs)


def assert_same_glyphs(got, expected):
    assert [g[2] for g in got] == [g[2] for g in expected]
    np.testing.assert_allclose([g[:2] for g in got], [g[:2] for g in expected], atol=2e-3)


@pytest.mark.skipif(shutil.which("mutool") is None, reason="needs mutool")
@pytest.mark.parametrize("line", LINES)
def test_each_piece_is_shaped_as_harfbuzz_shapes_it(rendered, line):
    assert_same_glyphs(traced_glyphs(rendered(line).pdf), harfbuzz_glyphs(line))


@pytest.mark.parametrize("line", LINES)
def test_measure_is_the_advance_of_the_pieces_in_the_body_face(rendered, line):
    import uharfbuzz as hb

    face = hb.Face(hb.Blob.from_file_path(str(line.face)))
    scale = np.float32(SIZE) / np.float32(face.upem)
    width = np.float32(-0.0)
    for piece in line.pieces:  # measure_text uses the body face alone, without fallbacks
        buf = hb.Buffer()
        buf.add_str(piece.text)
        buf.direction, buf.script = piece.direction, piece.script
        hb.shape(hb.Font(face), buf)
        for pos in buf.glyph_positions:
            width = np.float32(width + np.float32(pos.x_advance) * scale)
    # Summed in another order than measure_text's: equal to rounding.
    assert rendered(line).measure == pytest.approx(float(width), rel=1e-6)


@pytest.mark.skipif(shutil.which("mutool") is None, reason="needs mutool")
@pytest.mark.parametrize("line", LINES)
def test_math_text_lays_the_line_out_as_plain_text_does(rendered, line):
    got = rendered(line)
    plain = traced_glyphs(got.pdf)
    # \text{} draws in the body face alone, without fallbacks.
    for pdf in got.math if not line.fallbacks else got.math[:1]:
        glyphs = traced_glyphs(pdf)
        # \text{} may start the line elsewhere; the glyphs and their spacing are those of plain text.
        shift = glyphs[0][0] - plain[0][0]
        assert_same_glyphs([(x - shift, y, gid) for x, y, gid in glyphs], plain)


def extracted(pdf: Path):
    poppler = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, check=True).stdout
    mupdf = subprocess.run(["mutool", "draw", "-q", "-F", "txt", str(pdf)], capture_output=True, text=True,
                           check=True).stdout
    # Poppler marks right-to-left stretches with bidi embedding controls.
    return re.sub("[\u202a-\u202e]", "", poppler), mupdf


@pytest.mark.skipif(shutil.which("mutool") is None or shutil.which("pdftotext") is None,
                    reason="needs mutool and pdftotext")
@pytest.mark.parametrize("line", LINES)
def test_readers_extract_the_line_in_reading_order(rendered, line):
    poppler, mupdf = extracted(rendered(line).pdf)
    # MuPDF reads the runs in the order they are drawn, starting a new line where the pen goes back left.
    check_reading(line.mupdf_reads, "".join(line.text.split()), "".join(mupdf.split()))
    if line.poppler_reads_it:
        assert poppler.split() == line.text.split()


@pytest.mark.skipif(shutil.which("mutool") is None or shutil.which("pdftotext") is None,
                    reason="needs mutool and pdftotext")
@pytest.mark.parametrize("hebrew_first", [True, False], ids=["hebrew-label-first", "latin-label-first"])
def test_brackets_of_right_to_left_text_leave_left_to_right_labels_alone(tmp_path, hebrew_first):
    # Right-to-left text draws "(" with the glyph of ")": that glyph is named ")" wherever it was first drawn.
    hebrew, latin = "\u05e9\u05dc\u05d5\u05dd (abc) [x]", "f(x) = [y]"
    labels = [hebrew, latin] if hebrew_first else [latin, hebrew]
    pdf = tmp_path / "labels.pdf"
    font_sandbox.run(tmp_path, f"""
        q.set_sans_serif(["DejaVu Sans"])
        s = q.Scene(300, 100)
        for i, label in enumerate({labels!r}):
            s.add_text(10, 30 + 50 * i, label, 16.0)
        open({str(pdf)!r}, "wb").write(s.to_pdf())
    """, fonts=[DEJAVU_SANS])
    poppler, mupdf = extracted(pdf)
    assert latin in poppler.splitlines()
    assert latin in mupdf.splitlines()
    rest = "".join(line for line in mupdf.splitlines() if line != latin)
    check_reading("mirrored", "".join(hebrew.split()), "".join(rest.split()))


def test_labels_of_deeply_nested_controls_and_brackets_are_measured_drawn_and_exported(tmp_path):
    # Embedding, override and isolate controls nested ten thousand deep, left open or closed without being
    # opened, at random among letters, and ten thousand bracket pairs: each label is measured, drawn and
    # exported on a thread whose stack is 256 KB, in a child process, so that a crash fails only this test.
    # Then 600 labels of 100 to 400 controls, letters and spaces are measured: GNU FriBidi 1.0.8, which the
    # module once used, corrupted its memory on such labels and ended the process on every run.
    out = font_sandbox.run(tmp_path, r"""
        import random, threading
        rle, lro, pdf, rli, lri, fsi, pdi = "\u202b", "\u202d", "\u202c", "\u2067", "\u2066", "\u2068", "\u2069"
        n = 10_000
        texts = [rle * n + "abc", rli * n + "\u05d0" + pdi * (n // 2), (lro + "a" + fsi + "(") * n + (")" + pdi + pdf) * n,
                 pdi * n + pdf * n + "x", "\u05d0" + "(a)" * n]
        rng = random.Random(27)
        alphabet = [rle, lro, pdf, rli, lri, fsi, pdi, "\u202a", "\u202e", "a", "\u05d0", "\u0627", "1", "(", ")", " "]
        texts += ["".join(rng.choice(alphabet) for _ in range(n)) for _ in range(3)]
        controls = [rle, lro, pdf, rli, lri, fsi, pdi, "\u202a", "\u202e"]
        corpus = ["".join(rng.choice(controls + ["a", "\u05d0", " "]) for _ in range(rng.randint(100, 400)))
                  for _ in range(600)]
        errors = []
        def work():
            try:
                emit([q.Scene(1, 1).measure_text(text, 10.0) for text in corpus])
                for text in texts:
                    s = q.Scene(200, 40)
                    width = s.measure_text(text, 10.0)
                    s.add_text(5, 25, text, 10.0)
                    s.add_math(5, 25, "$\\text{" + text + "}$", 10.0)
                    s.missing_glyphs(text)
                    emit([width, s.to_png(72).startswith(b"\x89PNG"), s.to_svg().startswith("<?xml"),
                          s.to_pdf().startswith(b"%PDF")])
            except BaseException as e:
                errors.append(repr(e))
        threading.stack_size(256 * 1024)
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
        emit(errors)
    """)
    corpus_widths, *results, errors = out
    assert errors == []
    assert len(corpus_widths) == 600 and all(w > 0 and np.isfinite(w) for w in corpus_widths)
    assert len(results) == 8
    for width, png, svg, pdf in results:
        assert width > 0 and np.isfinite(width)
        assert png and svg and pdf

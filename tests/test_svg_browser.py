"""Scene.to_svg as a browser shows it: headless Chromium draws the document through an <img> at the pixel size
of to_png at the same dpi, with the fonts the document embeds, and the two pictures must agree."""
import base64
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import font_sandbox

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
pytestmark = pytest.mark.skipif(CHROMIUM is None, reason="chromium is not installed")

NOTO_CJK = Path("/usr/share/fonts/opentype/noto")
DPI = 144


def chromium_pixels(svg_path: Path, width: int, height: int, work: Path):
    """The document drawn by headless Chromium into a page of exactly width x height pixels, as RGB on white."""
    page = work / "page.html"
    page.write_text(
        "<!DOCTYPE html><html><head><style>html,body{margin:0;padding:0;background:#fff}img{display:block}"
        f'</style></head><body><img src="{svg_path.as_uri()}" width="{width}" height="{height}"></body></html>')
    shot = work / "shot.png"
    cmd = [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
           "--disable-extensions", "--force-device-scale-factor=1", f"--window-size={width},{height}",
           f"--user-data-dir={work / 'profile'}", "--virtual-time-budget=10000", f"--screenshot={shot}",
           page.as_uri()]
    # The browser runs without the sanitizer runtime that a sanitizer build of the module preloads: under it
    # Chromium hangs.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    proc = subprocess.run(cmd, capture_output=True, text=True, timeout=180, env=env)
    assert shot.exists(), proc.stderr[-3000:]
    image = Image.open(shot).convert("RGB")
    assert image.size == (width, height)
    return np.asarray(image).astype(int)


def exported(tmp_path, folder, family, text):
    """The SVG and PNG of one line of text in `family`, made where the host fonts are only those in `folder`."""
    out = font_sandbox.run(tmp_path, f"""
        import base64
        q.set_sans_serif([{family!r}])
        emit(q.resolved_font_name())
        s = q.Scene(300, 40)
        s.add_text(10, 28, {text!r}, 20.0)
        open({str(tmp_path / "doc.svg")!r}, "w", encoding="utf-8").write(s.to_svg({DPI}))
        emit(base64.b64encode(s.to_png({DPI})).decode())
    """, dirs=[folder])
    assert out[0] == family
    png = tmp_path / "ours.png"
    png.write_bytes(base64.b64decode(out[1]))
    return tmp_path / "doc.svg", np.asarray(Image.open(png).convert("RGB")).astype(int)


@pytest.mark.parametrize("folder, family, text", [
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "office fifteen ffl fi", id="ligatures"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "Tie\u0302\u0301ng Vie\u0323\u0302t a\u0308o\u0301", id="marks"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0627\u0644\u0639"
                 "\u0627\u0644\u0645", id="arabic"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "Plain Latin words", id="one-glyph-per-character"),
    # Lines of several directions or scripts: one text element per piece, each with its own direction.
    pytest.param(font_sandbox.FREEFONT, "FreeSerif", "Hello \u0939\u093f\u0928\u094d\u0926\u0940",
                 id="latin-and-devanagari"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "Total \u0645\u0631\u062d\u0628\u0627 world",
                 id="arabic-inside-latin"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "\u0627\u0644\u0639\u062f\u062f 123", id="arabic-with-digits"),
    pytest.param(font_sandbox.DEJAVU, "DejaVu Sans", "\u05e9\u05dc\u05d5\u05dd (abc) \u05e2\u05d5\u05dc\u05dd",
                 id="latin-in-brackets-inside-hebrew"),
    # Face 2 of the collection; its first face draws these characters in other regional forms.
    pytest.param(NOTO_CJK, "Noto Sans CJK SC", "\u4eca\u4ee4\u76f4 \u9aa8 \u8bf4", id="cjk-collection-face"),
])
def test_browser_draws_what_the_raster_export_draws(tmp_path, folder, family, text):
    svg, ours = exported(tmp_path, folder, family, text)
    height, width = ours.shape[:2]
    theirs = chromium_pixels(svg, width, height, tmp_path)
    ink = ours.min(axis=2) < 128
    assert ink.sum() > 500  # the text was drawn at all
    assert (theirs.min(axis=2) < 128).sum() > 500  # by the browser too: a blank page differs little on average
    assert np.abs(ours - theirs).mean() < 3.0

"""The demo gallery renders: every example either builds or says which features it waits for, and every
file it writes is a well-formed image of the figure's size."""
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
EXAMPLES = sorted(p.stem for p in (ROOT / "examples").glob("*.py") if not p.stem.startswith("_")
                  and p.stem != "render_all")


@pytest.fixture(scope="module")
def gallery(tmp_path_factory):
    # The output folder is given relative to the working directory, as `make demo` gives it.
    work = tmp_path_factory.mktemp("demo")
    proc = subprocess.run([sys.executable, str(ROOT / "examples" / "render_all.py"), "gallery"],
                          capture_output=True, text=True, cwd=work)
    return proc, work / "gallery"


def test_gallery_exits_cleanly(gallery):
    proc, _ = gallery
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert "failed" not in proc.stderr.lower()


def test_every_example_is_built_or_skipped_with_its_needs(gallery):
    proc, _ = gallery
    lines = proc.stdout.splitlines()
    for name in EXAMPLES:
        built = any(line.startswith(f"{name}: ") and " built " in line for line in lines)
        skipped = any(line.startswith(f"skipped {name}: needs ") for line in lines)
        assert built != skipped, name
    assert any(line.startswith("paths_and_groups: ") for line in lines)


def test_files_land_in_the_folder_given(gallery):
    import _quenlark_core as q

    _, out = gallery
    if not hasattr(q.Scene, "to_png"):
        pytest.skip("this build has no PNG export")
    assert (out / "paths_and_groups.png").is_file()


def test_written_pngs_are_figures_of_the_expected_size(gallery):
    _, out = gallery
    for path in out.glob("*.png"):
        with Image.open(path) as image:
            image.load()
            assert image.format == "PNG"
            assert image.size == (round(640 * 100 / 72), round(480 * 100 / 72)), path.name
            # A figure is never one flat colour: something was drawn on the page.
            extrema = image.convert("RGBA").getextrema()
            assert any(lo != hi for lo, hi in extrema), path.name


def test_written_animations_have_every_frame(gallery):
    _, out = gallery
    for path in list(out.glob("*.gif")) + list(out.glob("*.apng")):
        with Image.open(path) as image:
            assert getattr(image, "n_frames", 1) == 12, path.name


def test_written_documents_parse(gallery, tmp_path):
    _, out = gallery
    rsvg = shutil.which("rsvg-convert")
    for path in out.glob("*.svg"):
        root = ET.parse(path).getroot()
        assert root.tag.endswith("svg"), path.name
        assert len(root) > 0, path.name
        if rsvg:
            check = subprocess.run([rsvg, str(path), "-o", str(tmp_path / "svg.png")], capture_output=True,
                                   text=True)
            assert check.returncode == 0, path.name + ": " + check.stderr
    qpdf = shutil.which("qpdf")
    for path in out.glob("*.pdf"):
        data = path.read_bytes()
        assert data.startswith(b"%PDF-") and data.rstrip().endswith(b"%%EOF"), path.name
        if qpdf:
            check = subprocess.run([qpdf, "--check", str(path)], capture_output=True, text=True)
            assert check.returncode == 0, check.stdout + check.stderr


def test_transparent_figure_keeps_the_page_clear(gallery):
    _, out = gallery
    path = out / "transparent.png"
    if not path.exists():
        pytest.skip("this build has no PNG export")
    with Image.open(path) as image:
        rgba = image.convert("RGBA")
        assert rgba.getpixel((0, 0)) == (0, 0, 0, 0)
        centre = rgba.getpixel((rgba.width // 2, rgba.height // 2))
        assert 0 < centre[3] < 255

"""What the project ships: the sdist and the repaired wheel carry the licence files and the metadata, and the
wheel installs into a fresh environment and renders there with the libraries it carries.

The wheel test runs `make wheel`, which reuses the build directory of `make test` (build/release), so it
repackages what is already built; deselect it with `-m "not wheel"`.
"""
from __future__ import annotations

import io
import json
import os
import re
import subprocess
import sys
import tarfile
import textwrap
import tomllib
import zipfile
from email.parser import Parser
from pathlib import Path

import pytest
from fontTools.ttLib import TTFont
from packaging.specifiers import SpecifierSet
from PIL import Image

ROOT = Path(__file__).resolve().parent.parent
ASAN = bool(os.environ.get("QUENLARK_TEST_ASAN"))
LICENCE_FILES = sorted(
    ["LICENSE", "THIRD_PARTY_NOTICES"]
    + [p.relative_to(ROOT).as_posix() for p in (ROOT / "fonts").glob("LICENSE-*.txt")]
    + [p.relative_to(ROOT).as_posix() for p in (ROOT / "licenses").glob("*.txt")]
)
LICENSE_EXPRESSION = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]["license"]
# The libraries the module links that the manylinux policy does not count as part of every system.
VENDORED = ["libharfbuzz", "libharfbuzz-subset", "libfontconfig", "libfreetype", "libgif", "libdeflate"]


def licence_ids(expression: str) -> set[str]:
    return set(re.split(r"[\s()]+", expression)) - {"", "AND", "OR", "WITH"}


def check_metadata(text: str) -> None:
    meta = Parser().parsestr(text)
    expression = meta["License-Expression"]
    assert expression == LICENSE_EXPRESSION
    try:
        from packaging.licenses import canonicalize_license_expression
    except ImportError:  # packaging before 24.2
        pass
    else:
        assert canonicalize_license_expression(expression) == expression
    assert meta["License"] is None  # the expression replaces the free-text field
    assert sorted(meta.get_all("License-File")) == LICENCE_FILES
    python = SpecifierSet(meta["Requires-Python"])
    assert "3.13.0" in python and "3.13.9" in python
    assert "3.12.9" not in python and "3.14.0" not in python
    assert "Programming Language :: Python :: 3.13" in meta.get_all("Classifier")
    assert meta["Description-Content-Type"] == "text/markdown"
    assert meta.get_payload().startswith("# _quenlark_core")


def test_fonts_and_licences_are_listed_in_the_notices():
    notices = (ROOT / "THIRD_PARTY_NOTICES").read_text()
    for name in LICENCE_FILES:
        if name not in ("LICENSE", "THIRD_PARTY_NOTICES"):
            assert name in notices, name
    for font in (ROOT / "fonts").glob("*.[ot]tf"):
        stem = font.name.split("-")[0] if font.name.startswith("Liberation") else font.name
        assert f"fonts/{stem}" in notices, font.name


def test_licence_expression_joins_the_identifiers_the_notices_give():
    # The table at the head of the notices: one line per part, its SPDX identifiers after a wide gap.
    notices = (ROOT / "THIRD_PARTY_NOTICES").read_text()
    rows = re.findall(r"^  (\S.*?) {3,}(\S.*)$", notices, flags=re.M)
    assert len(rows) > 10
    assert licence_ids(LICENSE_EXPRESSION) == set().union(*(licence_ids(ids) for _, ids in rows))
    assert " OR " not in LICENSE_EXPRESSION and "(" not in LICENSE_EXPRESSION


def test_stix_two_math_licence_carries_the_font_and_upstream_notices():
    name = TTFont(ROOT / "fonts" / "STIXTwoMath-Regular.otf")["name"]
    copyright, trademark = name.getDebugName(0), name.getDebugName(7)
    licence = (ROOT / "fonts" / "LICENSE-STIXTwoMath.txt").read_text()
    notices = " ".join((ROOT / "THIRD_PARTY_NOTICES").read_text().split())
    # The upstream licence file's notices stand between the copyright line and the licence text.
    upstream = [
        "STIX Fonts™ is a trademark of The Institute of Electrical and Electronics Engineers, Inc.",
        "Portions copyright © 1998–2003 by MicroPress, Inc. (www.micropress-inc.com), with Reserved Font Name "
        "TM Math.",
        "Portions copyright © 1990 by Elsevier, Inc.",
        "Portions copyright © 2010, 2012, 2014 Adobe Systems Incorporated.",
    ]
    places = [licence.find(line) for line in [copyright, *upstream, "SIL OPEN FONT LICENSE Version 1.1"]]
    assert -1 not in places and places == sorted(places), places
    assert copyright + "." in notices and trademark in notices
    for holder in ("MicroPress, Inc.", "Elsevier, Inc.", "Adobe Systems Incorporated"):
        assert holder in notices, holder


def test_sdist_carries_the_licence_files_and_metadata(tmp_path):
    build = "import sys; from scikit_build_core.build import build_sdist; print(build_sdist(sys.argv[1]))"
    proc = subprocess.run([sys.executable, "-c", build, str(tmp_path)], cwd=ROOT, capture_output=True, text=True)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    name = proc.stdout.strip().splitlines()[-1]
    with tarfile.open(tmp_path / name) as sdist:
        top = name.removesuffix(".tar.gz")
        members = {m.name.removeprefix(top + "/") for m in sdist.getmembers()}
        assert set(LICENCE_FILES) <= members
        assert {"pyproject.toml", "CMakeLists.txt", "README.md", "src/module/_quenlark_core.pyi"} <= members
        check_metadata(sdist.extractfile(f"{top}/PKG-INFO").read().decode())


# Renders a small scene to the PNG file named by argv[1] and prints the imported module's path and the shared
# libraries the process has mapped.
RENDER = textwrap.dedent("""
    import json, sys
    import _quenlark_core as q

    scene = q.Scene(200, 120)
    scene.add_path([(10, 110), (60, 20), (110, 80), (190, 10)], stroke_color=(31, 119, 180, 255), stroke_width=2)
    scene.add_markers_xform([0, 1, 2], [0, 1, 0], 60, 40, -40, 90, "o", 8, (255, 127, 14, 255))
    scene.add_text(10, 20, "Fresh env", 12)
    scene.add_math(120, 100, "$x^2$", 12)
    with open(sys.argv[1], "wb") as f:
        f.write(scene.to_png(dpi=100))
    maps = sorted({line.split()[-1] for line in open("/proc/self/maps") if ".so" in line})
    print(json.dumps({"module": q.__file__, "libraries": maps}))
""")


def carried_stem(path: str) -> str | None:
    """"libharfbuzz" for a library auditwheel copied as "libharfbuzz-1b55afd6.so.0.60000.0"."""
    m = re.fullmatch(r"(lib.+)-[0-9a-f]{8}\.so(\.[\d.]+)?", Path(path).name)
    return m.group(1) if m else None


@pytest.mark.wheel
@pytest.mark.skipif(ASAN, reason="the wheel is built from the release build")
def test_repaired_wheel_installs_and_renders_in_a_fresh_environment(tmp_path):
    dist = tmp_path / "dist"
    proc = subprocess.run(["make", "-s", "wheel", f"WHEEL_DIR={dist}"], cwd=ROOT, capture_output=True, text=True)
    assert proc.returncode == 0, proc.stdout[-4000:] + proc.stderr[-4000:]
    (wheel,) = dist.glob("*.whl")
    assert re.fullmatch(r"quenlark_core-0\.1\.0-cp313-cp313-manylinux_2_\d+_x86_64\.whl", wheel.name), wheel.name

    with zipfile.ZipFile(wheel) as zf:
        names = set(zf.namelist())
        info = "quenlark_core-0.1.0.dist-info"
        assert {f"{info}/licenses/{n}" for n in LICENCE_FILES} <= names
        check_metadata(zf.read(f"{info}/METADATA").decode())
        assert {"_quenlark_core.pyi", "_quenlark_core-stubs/__init__.pyi"} <= names
        carried = {carried_stem(n) for n in names if n.startswith("quenlark_core.libs/")}
        assert set(VENDORED) <= carried
        assert "libfribidi" not in carried  # the bidi algorithm is the module's own

    env = tmp_path / "env"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(env)], check=True)
    python = env / "bin" / "python"
    subprocess.run([sys.executable, "-m", "pip", "--python", str(python), "install", "-q", "--no-index",
                    "--no-deps", str(wheel)], check=True)

    # From a folder outside the source tree, in isolated mode (-I: no PYTHONPATH, no user site, not the
    # script's folder), so that only the installed wheel can be imported.
    work = tmp_path / "elsewhere"
    work.mkdir()
    script = work / "render.py"
    script.write_text(RENDER)
    child_env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "LD_LIBRARY_PATH", "LD_PRELOAD")}
    proc = subprocess.run([str(python), "-I", str(script), str(work / "fresh.png")], cwd=work, env=child_env,
                          capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr
    report = json.loads(proc.stdout)
    site = Path(report["module"]).parent
    assert site.is_relative_to(env)
    loaded = {carried_stem(p): Path(p).parent for p in report["libraries"]}
    for lib in VENDORED:
        assert loaded.get(lib) == site / "quenlark_core.libs", (lib, report["libraries"])

    png = (work / "fresh.png").read_bytes()
    image = Image.open(io.BytesIO(png))
    assert len(image.convert("RGB").getcolors(maxcolors=1 << 24)) > 10  # line, markers and glyphs drawn
    # The same scene through the module this checkout installed into .venv, on the system's libraries:
    # the same bytes.
    subprocess.run([sys.executable, "-I", str(script), str(work / "here.png")], cwd=work, env=child_env,
                   check=True, capture_output=True)
    assert (work / "here.png").read_bytes() == png

"""The Python example of README.md runs as written and writes a PNG, an SVG and a PDF that the usual tools accept."""
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
from PIL import Image

README = Path(__file__).resolve().parent.parent / "README.md"


def test_readme_example_writes_three_valid_files(tmp_path):
    blocks = re.findall(r"```python\n(.*?)```", README.read_text(), flags=re.S)
    assert blocks, "README.md has no Python example"
    script = tmp_path / "example.py"
    script.write_text(blocks[0])
    proc = subprocess.run([sys.executable, str(script)], cwd=tmp_path, capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr

    with Image.open(tmp_path / "figure.png") as png:
        assert png.format == "PNG"
        assert len(png.convert("RGB").getcolors(maxcolors=1 << 24)) > 10  # line, markers, text, math
    for tool, args in (("xmllint", ["--noout", "figure.svg"]), ("qpdf", ["--check", "figure.pdf"])):
        if shutil.which(tool) is None:
            pytest.skip(f"{tool} is not installed")
        check = subprocess.run([tool, *args], cwd=tmp_path, capture_output=True, text=True)
        assert check.returncode == 0, check.stdout + check.stderr
    text = subprocess.run(["pdftotext", "figure.pdf", "-"], cwd=tmp_path, capture_output=True, text=True).stdout
    assert "Yearly growth" in text

    # The PDF has the title the example gives it, and its figure the alternate text.
    info = subprocess.run(["pdfinfo", "figure.pdf"], cwd=tmp_path, capture_output=True, text=True).stdout
    fields = {k.strip(): v.strip() for k, v in (line.split(":", 1) for line in info.splitlines() if ":" in line)}
    assert fields.get("Title") == "Yearly growth" and fields.get("Tagged") == "yes", info
    objects = json.loads(subprocess.run(["qpdf", "--json", "figure.pdf"], cwd=tmp_path, capture_output=True,
                                        text=True, check=True).stdout)["qpdf"][1]
    figures = [o["value"] for o in objects.values()
               if isinstance(o.get("value"), dict) and o["value"].get("/S") == "/Figure"]
    alt = re.search(r'alt="([^"]+)"', blocks[0]).group(1)
    assert [f["/Alt"] for f in figures] == ["u:" + alt]

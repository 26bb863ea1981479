"""Labels far longer than the page, from data or users: the raster export draws exactly the pixels of the
same label cut to the part that reaches the page, straight, rotated, clipped and in a layer, whole or in
bands."""
from __future__ import annotations

import base64
import io

import numpy as np
import pytest
from PIL import Image

import font_sandbox

UNIT = "Temperature \u03b1\u03b2\u03b3 123 " + "\u062f\u0631\u062c\u0629 \u0627\u0644\u062d\u0631\u0627\u0631\u0629 "
FULL = 3000  # copies of UNIT in the long label: about 100,000 characters, some 500,000 points long

# (name, opening lines of the group or "", the add_text arguments after the text): every label starts within
# a few hundred points of the 600 x 400 page and leaves it; groups do not scale.
CASES = [
    ("straight", "", "20, 200, T, 12"),
    ("across the top edge", "", "-40, 6, T, 16"),
    ("rotated", "s.begin_group(0.8660254, -0.5, 0.5, 0.8660254, 300, 200)", "-250, 0, T, 12"),
    ("down across the bottom edge", "s.begin_group(0, 1, -1, 0, 300, 0)", "-50, 0, T, 14"),
    ("clipped", "s.begin_group(1, 0, 0, 1, 0, 0, clip=(100, 100, 300, 150))", "20, 180, T, 30"),
    ("in a layer", "s.begin_group(0.94, 0.342, -0.342, 0.94, 0, 0, opacity=0.5)", "-100, 0, T, 20"),
]


@pytest.fixture(scope="module")
def rendered(tmp_path_factory):
    """For each case and dpi: the PNG of the long label and of the label cut to what reaches the page."""
    cases = "\n".join(
        f"""
def scene_{i}(T):
    s = q.Scene(600, 400)
    {group or "pass"}
    s.add_text({args})
    {"s.end_group()" if group else ""}
    return s
""" for i, (_, group, args) in enumerate(CASES))
    snippet = f"""
import base64, math
UNIT = {UNIT!r}
{cases}
# Copies that reach 1500 points past the label's start: beyond every corner of the page.
cut = math.ceil(1500 / q.Scene(1, 1).measure_text(UNIT, 12)) + 2
for i in range({len(CASES)}):
    for dpi in (72.0, 200.0):
        for copies in ({FULL}, cut):
            emit(base64.b64encode(globals()[f"scene_{{i}}"](UNIT * copies).to_png(dpi)).decode())
"""
    out = font_sandbox.run(tmp_path_factory.mktemp("beyond"), snippet, fonts=(font_sandbox.DEJAVU / "DejaVuSans.ttf",))
    images = [np.asarray(Image.open(io.BytesIO(base64.b64decode(o))).convert("RGBA")).astype(int) for o in out]
    result = {}
    for i, (name, _, _) in enumerate(CASES):
        for j, dpi in enumerate((72, 200)):
            result[name, dpi] = images[4 * i + 2 * j], images[4 * i + 2 * j + 1]
    return result


@pytest.mark.parametrize("dpi", [72, 200])
@pytest.mark.parametrize("name", [c[0] for c in CASES])
def test_a_label_beyond_the_page_draws_what_its_visible_part_draws(rendered, name, dpi):
    full, cut = rendered[name, dpi]
    assert full.shape == cut.shape == (round(400 * dpi / 72), round(600 * dpi / 72), 4)
    inked = (cut[..., :3].min(axis=2) < 128).sum()
    assert inked > 300 * (dpi / 72) ** 2  # the visible part is drawn
    assert np.array_equal(full, cut)

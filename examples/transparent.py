"""A transparent page: overlapping translucent discs over nothing, exported as a PNG with straight alpha,
and as a tagged PDF with a title and alternative text."""
import math

import _quenlark_core as q
from _common import HEIGHT, PALETTE, WIDTH, run_single

NEEDS = ()
EXPORT_OPTIONS = {
    "to_png": {"transparent": True},
    "to_pdf": {"tagged": True, "title": "Translucent discs", "alt": "Three overlapping translucent discs"},
}


def figures():
    scene = q.Scene(WIDTH, HEIGHT)
    for k in range(3):
        angle = math.pi / 2 + k * 2 * math.pi / 3
        cx, cy = WIDTH / 2 + 90 * math.cos(angle), HEIGHT / 2 - 90 * math.sin(angle)
        r, g, b, _ = PALETTE[k]
        scene.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(cx, cy, 140), opacity=0.7)
        scene.add_path([(cx - 150, cy - 150), (cx + 150, cy - 150), (cx + 150, cy + 150), (cx - 150, cy + 150)],
                       fill_color=(r, g, b, 255), close=True)
        scene.end_group()
    return [("transparent", scene)]


if __name__ == "__main__":
    run_single(__file__)

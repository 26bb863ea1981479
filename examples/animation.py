"""A short animation (a wave and a moving marker) exported as animated GIF and animated PNG."""
import math

import _quenlark_core as q
from _common import BLACK, PALETTE, run_single

NEEDS = ()
FRAMES = 12


def frame(k):
    scene = q.Scene(240, 160)
    phase = 2 * math.pi * k / FRAMES
    wave = [(10 + i * 2.2, 80 - 40 * math.sin(i * 0.08 + phase)) for i in range(100)]
    scene.add_path([(5, 5), (235, 5), (235, 155), (5, 155)], stroke_color=BLACK, close=True)
    scene.add_path(wave, stroke_color=PALETTE[0], stroke_width=2.5, cap="round")
    cx = 10 + (k / FRAMES) * 220
    cy = 80 - 40 * math.sin((cx - 10) / 2.2 * 0.08 + phase)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(cx, cy, 9), opacity=0.9)
    scene.add_path([(cx - 10, cy - 10), (cx + 10, cy - 10), (cx + 10, cy + 10), (cx - 10, cy + 10)],
                   fill_color=PALETTE[3], close=True)
    scene.end_group()
    return scene


def animations():
    return [("animation", [frame(k) for k in range(FRAMES)])]


if __name__ == "__main__":
    run_single(__file__)

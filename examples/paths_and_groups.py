"""Paths with caps, joins, dashes and fill rules; nested groups with clips, opacity and a transform; an
RGBA image."""
import math

from _common import BLACK, PALETTE, figure, label, run_single

NEEDS = ()


def star(cx, cy, r):
    return [(cx + r * math.sin(k * 4 * math.pi / 5), cy - r * math.cos(k * 4 * math.pi / 5)) for k in range(5)]


def strokes(scene):
    for i, cap in enumerate(("butt", "round", "square")):
        y = 80 + i * 30
        scene.add_path([(40, y), (180, y)], stroke_color=PALETTE[i], stroke_width=12, cap=cap)
        scene.add_path([(40, y), (180, y)], stroke_color=BLACK, stroke_width=0.5)
        label(scene, 190, y + 4, f"cap {cap}", 9)
    for i, join in enumerate(("miter", "round", "bevel")):
        x = 50 + i * 70
        scene.add_path([(x, 220), (x + 25, 180), (x + 50, 220)], stroke_color=PALETTE[3 + i], stroke_width=10,
                       join=join)
        label(scene, x + 5, 240, join, 9)
    for i, dash in enumerate(([6, 3], [1, 3], [12, 3, 3, 3])):
        y = 270 + i * 14
        scene.add_path([(40, y), (250, y)], stroke_color=BLACK, stroke_width=2, dash=dash)


def fills(scene):
    scene.add_path(star(340, 110, 60), fill_color=PALETTE[0], stroke_color=BLACK, close=True)
    scene.add_path(star(480, 110, 60), fill_color=PALETTE[1], stroke_color=BLACK, close=True, fill_rule="evenodd")
    label(scene, 310, 190, "nonzero", 9)
    label(scene, 450, 190, "evenodd", 9)


def groups(scene):
    # A rectangle clip holding a translucent, rotated group with a circle clip inside it.
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(300, 230, 280, 200))
    for i in range(12):
        scene.add_path([(280, 230 + i * 20), (600, 210 + i * 20)], stroke_color=PALETTE[i % 7], stroke_width=6)
    c, s = math.cos(0.3), math.sin(0.3)
    scene.begin_group(c, s, -s, c, 440 - 440 * c + 330 * s, 330 - 440 * s - 330 * c, opacity=0.6,
                      clip_circle=(440, 330, 80))
    scene.add_path([(360, 250), (520, 250), (520, 410), (360, 410)], fill_color=(20, 20, 20, 255), close=True)
    scene.add_path([(360, 330), (520, 330)], stroke_color=(255, 255, 255, 255), stroke_width=8)
    scene.end_group()
    scene.end_group()
    label(scene, 300, 450, "clip rectangle > rotated group, opacity 0.6, circle clip", 9)


def image(scene):
    side = 16
    rgba = bytearray()
    for r in range(side):
        for c in range(side):
            rgba += bytes((r * 16, c * 16, 128, 255 if (r + c) % 2 == 0 else 160))
    scene.add_image(bytes(rgba), side, side, 40, 330, 120, 120, flip_y=True)
    label(scene, 170, 440, "RGBA image 16x16", 9)


def figures():
    scene = figure("Paths, fills, groups and images")
    strokes(scene)
    fills(scene)
    groups(scene)
    image(scene)
    return [("paths_and_groups", scene)]


if __name__ == "__main__":
    run_single(__file__)

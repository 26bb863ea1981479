"""Categorical palettes as swatches, each next to its colour-vision-deficiency simulations."""
import _quenlark_core as q
from _common import WIDTH, figure, has, label, run_single

NEEDS = ("list_palettes", "categorical_palette")
KINDS = ("protanopia", "deuteranopia", "tritanopia")


def swatches(scene, colors, x, y, w):
    size = w / max(len(colors), 1)
    for i, (r, g, b) in enumerate(colors):
        sx = x + i * size
        scene.add_path([(sx, y), (sx + size, y), (sx + size, y + 10), (sx, y + 10)], fill_color=(r, g, b, 255),
                       close=True)


def figures():
    names = q.list_palettes()
    kinds = KINDS if has("simulate_cvd") else ()
    scene = figure("Palettes" + (": normal vision, " + ", ".join(kinds) if kinds else ""))
    column = (WIDTH - 130) / (1 + len(kinds))
    for row, name in enumerate(names[:30]):
        y = 55 + row * 16
        colors = q.categorical_palette(name)
        label(scene, 115, y + 9, name, 7, anchor="right")
        swatches(scene, colors, 120, y, column - 8)
        for k, kind in enumerate(kinds):
            swatches(scene, [q.simulate_cvd(c, kind) for c in colors], 120 + (k + 1) * column, y, column - 8)
    return [("palettes_cvd", scene)]


if __name__ == "__main__":
    run_single(__file__)

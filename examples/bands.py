"""Filled bands between two bounds, vertical and swapped to horizontal, with their centre lines."""
import numpy as np

from _common import PALETTE, PLOT, has, plot_figure, run_single

NEEDS = ("Scene.add_band_xform",)


def figures():
    scene, m = plot_figure("Bands between bounds", (0.0, 10.0), (-3.0, 3.0))
    x = np.linspace(0, 10, 400)
    centre = np.sin(x)
    for i, width in enumerate((1.2, 0.6, 0.25)):
        r, g, b, _ = PALETTE[0]
        scene.add_band_xform(x, centre - width, centre + width, *m, (r, g, b, 60 + 50 * i))
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    y = np.linspace(-3, 3, 200)
    scene.add_band_xform(y, 8.0 + 0.5 * np.cos(3 * y), 9.0 + 0.3 * np.sin(2 * y), *m, (214, 39, 40, 110),
                         swap_axes=True)
    scene.end_group()
    if has("Scene.add_line_xform"):
        scene.add_line_xform(x, centre, *m, PALETTE[0], 2.0)
    return [("bands", scene)]


if __name__ == "__main__":
    run_single(__file__)

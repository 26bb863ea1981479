"""Contour lines of a 2D field (open chains and closed loops), over a filled-contour image."""
import numpy as np

import _quenlark_core as q
from _common import BLACK, PLOT, color_table, has, plot_figure, run_single

NEEDS = ("contour_lines",)


def field(w, h):
    x, y = np.meshgrid(np.linspace(-3, 3, w), np.linspace(-2, 2, h))
    return np.sin(x * 1.3) * np.cos(y * 1.7) + 0.3 * x


def figures():
    scene, _ = plot_figure("Contour lines over a filled-contour image", (-3.0, 3.0), (-2.0, 2.0))
    w, h = 120, 80
    values = field(w, h).ravel()
    levels = list(np.linspace(-1.2, 1.2, 9))
    x0, y0, pw, ph = PLOT
    if has("contourf_image"):
        edges = np.linspace(-2.2, 2.2, 12)
        table = color_table("RdBu")
        band_lut = b"".join(bytes((*table[round(i * 255 / 10)], 255)) for i in range(11))
        pixels, iw, ih = q.contourf_image(edges=edges, values=values, w=w, h=h, band_lut=band_lut, upsample=8)
        scene.add_image(pixels, iw, ih, x0, y0, pw, ph)
    # Grid coordinates (column, row) to the plot: row 0 is the bottom of the field.
    sx, sy = pw / (w - 1), ph / (h - 1)
    for level_index, closed, points in q.contour_lines(values, w, h, levels):
        width = 1.6 if abs(levels[level_index]) < 1e-9 else 0.8
        device = [(x0 + c * sx, y0 + ph - r * sy) for c, r in points]
        scene.add_path(device, stroke_color=BLACK, stroke_width=width, close=closed)
    return [("contours", scene)]


if __name__ == "__main__":
    run_single(__file__)

"""Scatter markers of every shape, with and without edges, and per-point colours."""
import numpy as np

from _common import BLACK, PALETTE, has, label, plot_figure, rgba_lut, run_single
import _quenlark_core as q

NEEDS = ("Scene.add_markers_xform",)
SHAPES = ("o", "s", "D", "^", "v", "+", "x")


def shapes_figure():
    scene, m = plot_figure("Marker shapes", (0.0, 8.0), (0.0, 4.0))
    xs = np.arange(1.0, 8.0)
    for row, (diameter, edge) in enumerate(((8.0, None), (16.0, BLACK), (24.0, (90, 90, 90, 255)))):
        for i, shape in enumerate(SHAPES):
            scene.add_markers_xform(xs[i:i + 1], np.array([row + 1.0]), *m, shape, diameter, PALETTE[i], edge, 1.5)
    for i, shape in enumerate(SHAPES):
        px = m[1] + m[0] * xs[i]
        label(scene, px, m[3] + m[2] * 3.6, repr(shape), 10, anchor="center")
    return scene


def colored_figure():
    scene, m = plot_figure("10^4 points, coloured by value", (-4.0, 4.0), (-4.0, 4.0))
    rng = np.random.default_rng(7)
    xs, ys = rng.normal(size=10_000), rng.normal(size=10_000)
    values = np.hypot(xs, ys)
    lut = rgba_lut("plasma", 0.8)
    if has("map_colors"):
        colors = q.map_colors(values, lut, 0.0, 3.0, "linear")
    else:
        index = np.clip(values / 3.0 * 255, 0, 255).round().astype(int)
        colors = [tuple(lut[4 * i:4 * i + 4]) for i in index]
    scene.add_markers_xform_colored(xs, ys, *m, "o", 5.0, colors)
    return scene


def figures():
    result = [("markers", shapes_figure())]
    if has("Scene.add_markers_xform_colored"):
        result.append(("markers_colored", colored_figure()))
    return result


if __name__ == "__main__":
    run_single(__file__)

"""Histograms (counts and density against the normal curve) and a 2D histogram drawn as a colormapped
image."""
import math

import numpy as np

import _quenlark_core as q
from _common import BLACK, PALETTE, PLOT, has, plot_figure, rgba_lut, run_single

NEEDS = ("histogram",)


def bars(scene, edges, counts, m, color):
    ax, bx, ay, by = m
    for lo, hi, c in zip(edges, edges[1:], counts):
        if c > 0:
            x0, x1, y0, y1 = bx + ax * lo, bx + ax * hi, by, by + ay * c
            scene.add_path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], fill_color=color,
                           stroke_color=(255, 255, 255, 255), stroke_width=0.5, close=True)


def histogram_figure(samples):
    scene, m = plot_figure("Histogram (density) of 10^5 normal samples", (-4.0, 4.0), (0.0, 0.45))
    edges, density = q.histogram(samples, 40, (-4.0, 4.0), True)
    bars(scene, edges, density, m, PALETTE[0])
    x = np.linspace(-4, 4, 200)
    curve = [(m[1] + m[0] * v, m[3] + m[2] * math.exp(-v * v / 2) / math.sqrt(2 * math.pi)) for v in x]
    scene.add_path(curve, stroke_color=BLACK, stroke_width=1.5)
    return scene


def hist2d_figure(rng):
    scene, _ = plot_figure("2D histogram of 10^5 correlated points", (-3.0, 3.0), (-3.0, 3.0))
    xs = rng.normal(size=100_000)
    ys = 0.6 * xs + 0.8 * rng.normal(size=100_000)
    nx, ny = 60, 45
    counts = q.hist2d(xs, ys, nx, ny, -3.0, 3.0, -3.0, 3.0)
    x0, y0, pw, ph = PLOT
    # Row 0 of the counts is the low y bound, so the image's origin is at the bottom.
    scene.add_colormapped_image(counts, nx, ny, 1.0, max(counts), rgba_lut("inferno"), False, x0, y0, pw, ph, "log")
    return scene


def figures():
    rng = np.random.default_rng(3)
    result = [("histogram", histogram_figure(rng.normal(size=100_000)))]
    if has("hist2d") and has("Scene.add_colormapped_image"):
        result.append(("hist2d", hist2d_figure(rng)))
    return result


if __name__ == "__main__":
    run_single(__file__)

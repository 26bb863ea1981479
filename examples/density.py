"""Kernel density estimate over a histogram, and hexagonal binning of a point cloud."""
import math

import numpy as np

import _quenlark_core as q
from _common import BLACK, PALETTE, PLOT, has, plot_figure, rgba_lut, run_single

NEEDS = ("gaussian_kde",)


def kde_figure(rng):
    scene, (ax, bx, ay, by) = plot_figure("Gaussian KDE of 2000 bimodal samples (automatic and narrow bandwidth)",
                                          (-5.0, 5.0), (0.0, 0.5))
    samples = np.concatenate([rng.normal(-1.5, 0.6, 1200), rng.normal(1.5, 0.9, 800)]).tolist()
    grid = np.linspace(-5, 5, 400).tolist()
    for i, bandwidth in enumerate((0.0, 0.1)):
        density = q.gaussian_kde(samples, grid, bandwidth)
        points = [(bx + ax * g, by + ay * d) for g, d in zip(grid, density)]
        scene.add_path(points, stroke_color=PALETTE[i], stroke_width=2.0)
    return scene


def hexagon(cx, cy, rx, ry):
    return [(cx + rx * math.cos(a), cy + ry * math.sin(a)) for a in (math.pi / 6 + k * math.pi / 3 for k in range(6))]


def hexbin_figure(rng):
    xlim, ylim = (-3.5, 3.5), (-2.5, 2.5)
    scene, (ax, bx, ay, by) = plot_figure("Hexagonal binning of 10^5 points", xlim, ylim)
    xs, ys = rng.normal(size=100_000), rng.normal(size=100_000) * 0.7
    cells, sx, sy = q.hexbin(xs, ys, 30, *xlim, *ylim)
    top = max(c for _, _, c in cells) or 1.0
    lut = rgba_lut("viridis")
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    # The two lattices interleave, so a pointy-top hexagon reaches sx / 2 sideways and sy / 3 up and down;
    # hexagon() takes the radius of its corners, which lie at 30 degrees for the sides.
    rx, ry = abs(ax) * sx / math.sqrt(3), abs(ay) * sy / 3
    for x, y, count in cells:
        if count > 0:
            i = min(255, round(255 * math.log1p(count) / math.log1p(top)))
            scene.add_path(hexagon(bx + ax * x, by + ay * y, rx, ry), fill_color=tuple(lut[4 * i:4 * i + 4]),
                           close=True)
    scene.end_group()
    scene.add_path([(PLOT[0], PLOT[1]), (PLOT[0] + PLOT[2], PLOT[1])], stroke_color=BLACK)
    return scene


def figures():
    rng = np.random.default_rng(11)
    result = [("kde", kde_figure(rng))]
    if has("hexbin"):
        result.append(("hexbin", hexbin_figure(rng)))
    return result


if __name__ == "__main__":
    run_single(__file__)

"""Data lines through the array fast path: 10^4-point curves, a dashed one, a line broken at NaN gaps, a
clipped group, and a log-scaled axis."""
import numpy as np

from _common import PALETTE, PLOT, label, plot_figure, run_single

NEEDS = ("Scene.add_line_xform",)


def linear_figure():
    scene, m = plot_figure("Data lines (10^4 points each), clipped to the plot", (0.0, 10.0), (-1.5, 1.5))
    x = np.linspace(-1, 11, 10_000)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    for i in range(4):
        y = np.sin(x + i * 0.8) * np.exp(-0.05 * i * x)
        scene.add_line_xform(x, y, *m, PALETTE[i], 1.5 + i * 0.5)
    gaps = np.cos(3 * x) * 0.4
    gaps[(x % 2.5) > 2.0] = np.nan
    scene.add_line_xform(x, gaps, *m, (0, 0, 0, 255), 2.0, dash=[6.0, 3.0], cap="butt")
    scene.end_group()
    label(scene, PLOT[0] + 10, PLOT[1] + 20, "dashed black line: NaN gaps break it into runs", 9)
    return scene


def log_figure():
    scene, m = plot_figure("Log-scaled y axis", (0.0, 5.0), (1e-3, 1e3), ylog=True)
    x = np.linspace(0, 5, 2000)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    for i, rate in enumerate((0.5, 1.0, 1.5)):
        scene.add_line_xform(x, 1e-3 * np.exp(rate * 2.3 * x), *m, PALETTE[i], 2.0, y_scale="log")
    scene.end_group()
    return scene


def figures():
    return [("data_lines", linear_figure()), ("data_lines_log", log_figure())]


if __name__ == "__main__":
    run_single(__file__)

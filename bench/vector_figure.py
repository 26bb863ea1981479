"""The figure the vector-export benchmarks share: a 640 x 480-point page with a framed plot area, eleven
x ticks and a noisy data line of 10^5 points, built both as our scene and as a matplotlib figure.

matplotlib reads `path.simplify` when a line's path is created, so it is switched off before plotting:
both sides then write every vertex.
"""
from __future__ import annotations

import numpy as np

import _quenlark_core as q

WIDTH, HEIGHT = 640.0, 480.0
PLOT = (70.0, 50.0, 540.0, 370.0)
POINTS = 100_000


def line_data(seed: int):
    rng = np.random.default_rng(seed)
    x = np.linspace(0.0, 10.0, POINTS)
    y = np.sin(x * 3.0) + 0.3 * rng.standard_normal(POINTS)
    return x, y


def framed_scene():
    """Our page with the frame and the eleven tick marks; returns the scene and the plot rectangle."""
    s = q.Scene(WIDTH, HEIGHT)
    px, py, pw, ph = PLOT
    s.add_path([(px, py), (px + pw, py), (px + pw, py + ph), (px, py + ph)], stroke_color=(0, 0, 0, 255), close=True)
    for i in range(11):
        tx = px + i * pw / 10
        s.add_path([(tx, py + ph), (tx, py + ph + 4)], stroke_color=(0, 0, 0, 255))
    return s


def add_clipped_line(s, x, y):
    """The data line, every vertex kept, clipped to the plot area."""
    px, py, pw, ph = PLOT
    s.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    s.add_line_xform(x, y, pw / 10.0, px, -ph / 4.0, py + ph / 2.0, (31, 119, 180, 255), 1.0, simplify=False)
    s.end_group()


def matplotlib_axes(x, y):
    """(plt, fig, axes) holding the same plot area and line, or None when matplotlib is missing."""
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    matplotlib.rcParams["path.simplify"] = False
    fig = plt.figure(figsize=(WIDTH / 72, HEIGHT / 72))
    px, py, pw, ph = PLOT
    axes = fig.add_axes([px / WIDTH, 1 - (py + ph) / HEIGHT, pw / WIDTH, ph / HEIGHT])
    axes.plot(x, y, lw=1.0)
    axes.set_xlim(0, 10)
    axes.set_ylim(-2, 2)
    axes.set_xticks(np.linspace(0, 10, 11))
    return plt, fig, axes

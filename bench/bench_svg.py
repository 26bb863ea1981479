"""SVG export: a 640 x 480-point figure whose data line has 10^5 points, against matplotlib's SVG backend.

Both sides hold the same content: a frame, eleven ticks, the line clipped to the plot area and ten text
labels. matplotlib embeds its text as glyph paths and we embed the font file once; both write every line
vertex with a fixed number of decimals. Both figures are built before timing; only the export is timed.
"""
from __future__ import annotations

import io

import numpy as np

import _quenlark_core as q

WIDTH, HEIGHT = 640.0, 480.0
PLOT = (70.0, 50.0, 540.0, 370.0)
POINTS = 100_000
LABELS = 10


def line_data():
    rng = np.random.default_rng(1)
    x = np.linspace(0.0, 10.0, POINTS)
    y = np.sin(x * 3.0) + 0.3 * rng.standard_normal(POINTS)
    return x, y


def our_figure():
    x, y = line_data()
    s = q.Scene(WIDTH, HEIGHT)
    px, py, pw, ph = PLOT
    s.add_path([(px, py), (px + pw, py), (px + pw, py + ph), (px, py + ph)], stroke_color=(0, 0, 0, 255), close=True)
    for i in range(11):
        tx = px + i * pw / 10
        s.add_path([(tx, py + ph), (tx, py + ph + 4)], stroke_color=(0, 0, 0, 255))
    s.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    # Every vertex kept, as matplotlib's SVG backend keeps them (no simplification on either side).
    s.add_line_xform(x, y, pw / 10.0, px, -ph / 4.0, py + ph / 2.0, (31, 119, 180, 255), 1.0, simplify=False)
    s.end_group()
    for i in range(LABELS):
        s.add_text(px + i * 54, py + ph + 20, f"{i}", 9.0, (0, 0, 0, 255))
    return s


def matplotlib_figure():
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    x, y = line_data()
    fig = plt.figure(figsize=(WIDTH / 72, HEIGHT / 72))
    px, py, pw, ph = PLOT
    axes = fig.add_axes([px / WIDTH, 1 - (py + ph) / HEIGHT, pw / WIDTH, ph / HEIGHT])
    line, = axes.plot(x, y, lw=1.0)
    line.set_path_effects([])
    axes.set_xlim(0, 10)
    axes.set_ylim(-2, 2)
    axes.set_xticks(np.arange(11))
    axes.set_yticks([])
    matplotlib.rcParams["path.simplify"] = False

    def export():
        buf = io.StringIO()
        fig.savefig(buf, format="svg")
        return buf.getvalue()

    return export


def workloads():
    scene = our_figure()
    return [
        (f"figure 640x480 pt with a {POINTS:.0e}-point line to SVG", lambda: scene.to_svg(), matplotlib_figure()),
    ]


if __name__ == "__main__":
    import time

    for name, ours, peer in workloads():
        for label, fn in (("ours", ours), ("peer", peer)):
            if fn is None:
                print(f"{name}: {label} missing")
                continue
            fn()
            start = time.perf_counter()
            for _ in range(5):
                fn()
            print(f"{name}: {label} {(time.perf_counter() - start) / 5 * 1e3:.1f} ms")

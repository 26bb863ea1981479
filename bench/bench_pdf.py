"""PDF export: a figure with a data line of 10^5 points, a frame with ticks and text labels, written as PDF,
against matplotlib's PDF backend drawing the same figure (peer None when matplotlib is missing).

Both sides build their figure before timing; only the export to PDF bytes is timed.
"""
from __future__ import annotations

import io

import numpy as np

import _quenlark_core as q

WIDTH, HEIGHT = 640.0, 480.0
PLOT = (70.0, 50.0, 540.0, 370.0)
POINTS = 100_000
LABELS = [f"{v:g}" for v in np.linspace(0, 10, 11)] + ["time (s)", "signal amplitude", "Quenlark PDF benchmark"]


def line_data():
    rng = np.random.default_rng(7)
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
        s.add_text(tx - 4, py + ph + 16, LABELS[i], 9.0)
    s.add_text(px + pw / 2 - 20, py + ph + 32, LABELS[11], 10.0)
    s.add_text(10, py + ph / 2, LABELS[12], 10.0)
    s.add_text(px, py - 10, LABELS[13], 14.0)
    s.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    # Every point kept: the export, not the simplifier, is measured.
    s.add_line_xform(x, y, pw / 10.0, px, -ph / 4.0, py + ph / 2.0, (31, 119, 180, 255), 1.0, simplify=False)
    s.end_group()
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
    axes.plot(x, y, lw=1.0)
    axes.set_xlim(0, 10)
    axes.set_ylim(-2, 2)
    axes.set_xticks(np.linspace(0, 10, 11))
    axes.set_xlabel(LABELS[11])
    axes.set_ylabel(LABELS[12])
    axes.set_title(LABELS[13])
    plt.rcParams["path.simplify"] = False

    def export():
        buf = io.BytesIO()
        fig.savefig(buf, format="pdf")
        return buf.getvalue()

    return export


def workloads():
    scene = our_figure()
    scene.to_pdf()  # warm-up outside the timing
    return [
        (f"figure with a {POINTS}-point line and text to PDF", lambda: scene.to_pdf(), matplotlib_figure()),
        (f"tagged figure with a {POINTS}-point line and text to PDF", lambda: scene.to_pdf(tagged=True), None),
    ]


if __name__ == "__main__":
    import time

    for name, ours, peer in workloads():
        t0 = time.perf_counter()
        ours()
        t1 = time.perf_counter()
        line = f"{name}: ours {1000 * (t1 - t0):.1f} ms"
        if peer is not None:
            peer()
            t2 = time.perf_counter()
            peer()
            line += f", matplotlib {1000 * (time.perf_counter() - t2):.1f} ms"
        print(line)

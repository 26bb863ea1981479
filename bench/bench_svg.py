"""SVG export: a 640 x 480-point figure whose data line has 10^5 points, against matplotlib's SVG backend.

Both sides hold the same content: a frame, eleven ticks, the line clipped to the plot area and ten text
labels. matplotlib embeds its text as glyph paths and we embed the font file once; both write every line
vertex with a fixed number of decimals. Both figures are built before timing; only the export is timed.
"""
from __future__ import annotations

import io

from vector_figure import PLOT, POINTS, add_clipped_line, framed_scene, line_data, matplotlib_axes

LABELS = 10


def our_figure():
    x, y = line_data(1)
    s = framed_scene()
    add_clipped_line(s, x, y)
    px, py, pw, ph = PLOT
    for i in range(LABELS):
        s.add_text(px + i * 54, py + ph + 20, f"{i}", 9.0, (0, 0, 0, 255))
    return s


def matplotlib_figure():
    made = matplotlib_axes(*line_data(1))
    if made is None:
        return None
    _, fig, axes = made
    axes.set_yticks([])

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

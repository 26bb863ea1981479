"""PDF export: a figure with a data line of 10^5 points, a frame with ticks and text labels, written as PDF,
against matplotlib's PDF backend drawing the same figure (peer None when matplotlib is missing); and a letter
under thousands of combining marks, one cluster whose glyphs are each named by their character; and a label
with a joiner, for which the writer looks through the face for glyphs that draw nothing.

Both sides build their figure before timing; only the export to PDF bytes is timed.
"""
from __future__ import annotations

import io

import numpy as np

import _quenlark_core as q
from vector_figure import PLOT, POINTS, add_clipped_line, framed_scene, line_data, matplotlib_axes

LABELS = [f"{v:g}" for v in np.linspace(0, 10, 11)] + ["time (s)", "signal amplitude", "Quenlark PDF benchmark"]


def our_figure():
    x, y = line_data(7)
    s = framed_scene()
    px, py, pw, ph = PLOT
    for i in range(11):
        s.add_text(px + i * pw / 10 - 4, py + ph + 16, LABELS[i], 9.0)
    s.add_text(px + pw / 2 - 20, py + ph + 32, LABELS[11], 10.0)
    s.add_text(10, py + ph / 2, LABELS[12], 10.0)
    s.add_text(px, py - 10, LABELS[13], 14.0)
    add_clipped_line(s, x, y)
    return s


def matplotlib_figure():
    made = matplotlib_axes(*line_data(7))
    if made is None:
        return None
    _, fig, axes = made
    axes.set_xlabel(LABELS[11])
    axes.set_ylabel(LABELS[12])
    axes.set_title(LABELS[13])

    def export():
        buf = io.BytesIO()
        fig.savefig(buf, format="pdf")
        return buf.getvalue()

    return export


# One letter under a stack of marks: one cluster whose every glyph the PDF writer names by its character.
STACKED_MARKS = 4000


def stacked_marks_scene():
    s = q.Scene(200, 60)
    s.add_text(10, 40, "Z" + "\u0301\u0316\u0302\u0323" * (STACKED_MARKS // 4), 12.0)
    return s


# A label with a joiner in the math font: the writer looks for glyphs of the face that can carry the joiner.
def joiner_label_scene():
    s = q.Scene(200, 60)
    s.add_text(10, 40, "a\u200db", 12.0, font="math")
    return s


def workloads():
    scene = our_figure()
    scene.to_pdf()  # warm-up outside the timing
    stack = stacked_marks_scene()
    joiner = joiner_label_scene()
    return [
        (f"figure with a {POINTS}-point line and text to PDF", lambda: scene.to_pdf(), matplotlib_figure()),
        (f"tagged figure with a {POINTS}-point line and text to PDF", lambda: scene.to_pdf(tagged=True), None),
        (f"letter with {STACKED_MARKS} stacked marks to PDF", lambda: stack.to_pdf(), None),
        ("label with a joiner in the math font to PDF", lambda: joiner.to_pdf(), None),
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

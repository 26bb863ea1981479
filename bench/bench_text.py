"""Benchmark of text: shaping throughput of typical plot labels (Scene.add_text, which resolves the body face,
checks coverage and shapes; Scene.measure_text, which shapes in the body face alone and sums the advances)
against HarfBuzz's own shaping of the same strings through uharfbuzz, the first-call cost of a fresh process
(building the font database and the fallback list), measuring lines that mix directions (each is cut
into pieces of one bidi level and one script before shaping), a label of one letter and 20,000 marks,
measured and exported to PDF (the shaper takes the marks in calls of at most 128, the PDF writer names the
glyphs of each cluster), and one label of 780,000 mixed Latin and Arabic characters on a 600 x 400 page,
straight and rotated, exported to PNG (only about 70 of its characters reach the page: the raster export
skips the glyphs whose outlines lie beside the raster before it builds them) and to SVG and PDF (which
write every glyph).

workloads() returns (name, ours, peer_or_None) triples; run this file directly to print microseconds per call.
"""
import subprocess
import sys
import time

import _quenlark_core as q

LABELS = [f"{v:g}" for v in (0, 0.25, 0.5, 0.75, 1, 2.5, 10, 100, 1e3, -0.5)] + [
    "Temperature (°C)",
    "Time since start [s]",
    "Relative error ε",
    "Population density per km²",
    "α = 0.05, β = 2",
    "Frequency (Hz)",
]

HEBREW = "\u05e9\u05dc\u05d5\u05dd"
ARABIC = "\u0627\u0644\u0633\u0639\u0631"
MIXED_LABEL = f"{HEBREW} (km/h) {ARABIC} 1,234.50 [abc]"
MARKS_LABEL = "\u05d0" + "\u05b8" * 20000  # a Hebrew letter and 20,000 points


def mixed_line(length):
    """A line of Latin, Hebrew and Arabic words, numbers, units and brackets, `length` characters long."""
    words = ["Speed", HEBREW, "(km/h)", ARABIC, "1,234.50", "[abc]", "\u0661\u0662\u0663", "x\u00b2", "\u2212"]
    text = ""
    i = 0
    while len(text) < length:
        text += words[i % len(words)] + " "
        i += 1
    return text[:length]


LONG_UNIT = "Temperature \u03b1\u03b2\u03b3 123 " + "\u062f\u0631\u062c\u0629 \u0627\u0644\u062d\u0631\u0627\u0631\u0629 "


def long_label_scenes(length):
    """A 600 x 400 page with one label of `length` characters at (20, 200), and one with the label turned
    30 degrees about the page's centre; both run far beyond the page."""
    text = (LONG_UNIT * (length // len(LONG_UNIT) + 1))[:length]
    straight = q.Scene(600, 400)
    straight.add_text(20, 200, text, 12.0)
    rotated = q.Scene(600, 400)
    rotated.begin_group(0.8660254, -0.5, 0.5, 0.8660254, 300, 200)
    rotated.add_text(-250, 0, text, 12.0)
    rotated.end_group()
    return straight, rotated


def workloads(size="full"):
    scene = q.Scene(640, 480)
    scene.add_text(0, 0, "warm-up", 10.0)  # builds the caches once, outside the timing

    def ours_labels():
        s = q.Scene(640, 480)
        for label in LABELS:
            s.add_text(10.0, 20.0, label, 10.0)

    def ours_measures():
        for label in LABELS:
            scene.measure_text(label, 10.0)

    peer_labels = None
    try:
        import uharfbuzz as hb

        font = hb.Font(hb.Face(q.body_font_bytes()))

        def peer_labels():
            for label in LABELS:
                buf = hb.Buffer()
                buf.add_str(label)
                buf.guess_segment_properties()
                hb.shape(font, buf, {})
                _ = buf.glyph_positions
    except ImportError:
        pass

    def ours_first_call():
        subprocess.run(
            [sys.executable, "-c", "import _quenlark_core as q; q.Scene(1, 1).add_text(0, 0, 'x', 10.0)"],
            check=True,
        )

    long_line = mixed_line(2000)

    def ours_marks_pdf():
        s = q.Scene(200, 50)
        s.add_text(10.0, 30.0, MARKS_LABEL, 10.0)
        s.to_pdf()

    length = 780_000 if size == "full" else 20_000
    straight, rotated = long_label_scenes(length)

    return [
        (f"shape {len(LABELS)} labels (add_text vs uharfbuzz)", ours_labels, peer_labels),
        (f"measure_text of {len(LABELS)} labels (vs uharfbuzz shaping them)", ours_measures, peer_labels),
        ("measure_text of a mixed-direction label", lambda: scene.measure_text(MIXED_LABEL, 10.0), None),
        ("measure_text of a 2000-character mixed-direction line", lambda: scene.measure_text(long_line, 10.0), None),
        ("measure_text of one letter and 20,000 marks", lambda: scene.measure_text(MARKS_LABEL, 10.0), None),
        ("add_text and to_pdf of one letter and 20,000 marks", ours_marks_pdf, None),
        ("first text call in a fresh process (database + fallback build)", ours_first_call, None),
        (f"to_png of one {length:,}-character label on a 600 x 400 page", lambda: straight.to_png(), None),
        (f"to_png of one {length:,}-character label turned 30 degrees", lambda: rotated.to_png(), None),
        (f"to_svg of one {length:,}-character label", lambda: straight.to_svg(), None),
        (f"to_pdf of one {length:,}-character label", lambda: straight.to_pdf(), None),
    ]


def _best_of(fn, repeats):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


if __name__ == "__main__":
    for name, ours, peer in workloads():
        repeats = 5 if "fresh process" in name or "20,000" in name or "label" in name else 200
        line = f"{name}: ours {_best_of(ours, repeats) * 1e6:.1f} us"
        if peer is not None:
            line += f", peer {_best_of(peer, repeats) * 1e6:.1f} us"
        print(line)

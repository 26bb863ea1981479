"""Benchmark of text: shaping throughput of typical plot labels (Scene.add_text, which resolves the body face,
checks coverage and shapes; Scene.measure_text, which shapes in the body face alone and sums the advances)
against HarfBuzz's own shaping of the same strings through uharfbuzz, and the first-call cost of a fresh
process (building the font database and the fallback list).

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


def workloads():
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

    return [
        (f"shape {len(LABELS)} labels (add_text vs uharfbuzz)", ours_labels, peer_labels),
        (f"measure {len(LABELS)} labels (measure_text vs uharfbuzz)", ours_measures, peer_labels),
        ("first text call in a fresh process (database + fallback build)", ours_first_call, None),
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
        repeats = 5 if "fresh process" in name else 200
        line = f"{name}: ours {_best_of(ours, repeats) * 1e6:.1f} us"
        if peer is not None:
            line += f", peer {_best_of(peer, repeats) * 1e6:.1f} us"
        print(line)

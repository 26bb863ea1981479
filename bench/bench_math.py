"""Benchmark of math layout: long math lists (one atom per letter, and letters with scripts) and a chain of
scripts in which each scripted box is the base of the next, measured through Scene.measure_math. Time should
grow linearly with the length of the list or chain.

workloads() returns (name, ours, peer_or_None) triples; there is no peer for this layout.
"""
import _quenlark_core as q

SIZES = {"small": 2_000, "full": 100_000}


def workloads(size: str = "full"):
    n = SIZES[size]
    scene = q.Scene(1, 1)
    scene.measure_math("$x$", 10.0)  # builds the font caches once, outside the timing
    letters = "$" + "x" * n + "$"
    scripts = "$" + "x^2_1" * (n // 5) + "$"
    chain = "$" + "x^" * (n // 2) + "x$"

    def ours_letters():
        scene.measure_math(letters, 10.0)

    def ours_scripts():
        scene.measure_math(scripts, 10.0)

    def ours_chain():
        scene.measure_math(chain, 10.0)

    return [
        (f"math list of {n} letters", ours_letters, None),
        (f"math list of {n // 5} scripted letters", ours_scripts, None),
        (f"math chain of {n // 2} scripts", ours_chain, None),
    ]

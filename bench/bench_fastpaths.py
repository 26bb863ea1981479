"""Data fast paths over 10^6 points, next to the cost of merely copying the input arrays.

`workloads()` returns (name, ours, baseline[, options]) tuples; the baseline copies the same arrays, the floor
any fast path pays for taking its input. Run directly to print the time per point.
"""
import time

import numpy as np

import _quenlark_core as q

N = 1_000_000
BLACK = (0, 0, 0, 255)


def _data():
    rng = np.random.default_rng(7)
    xs = np.linspace(0.0, 100.0, N)
    ys = np.cumsum(rng.standard_normal(N))
    return xs, ys


def _copy(*arrays):
    return lambda: [a.copy() for a in arrays]


def workloads():
    xs, ys = _data()
    sx, sy = 6.0, -0.05

    def line_simplified():
        q.Scene(640, 480).add_line_xform(xs, ys, sx, 40.0, sy, 240.0, BLACK)

    def line_all_points():
        q.Scene(640, 480).add_line_xform(xs, ys, sx, 40.0, sy, 240.0, BLACK, simplify=False)

    def line_log_scale():
        q.Scene(640, 480).add_line_xform(xs + 1.0, ys, 60.0, 40.0, sy, 240.0, BLACK, x_scale="log")

    def markers():
        q.Scene(640, 480).add_markers_xform(xs, ys, sx, 40.0, sy, 240.0, "o", 4.0, BLACK)

    def markers_symlog():
        q.Scene(640, 480).add_markers_xform(xs, ys, sx, 40.0, sy, 240.0, "s", 4.0, BLACK, y_scale="symlog:0.5")

    def markers_log():
        q.Scene(640, 480).add_markers_xform(xs + 1.0, ys, 60.0, 40.0, sy, 240.0, "o", 4.0, BLACK, x_scale="log")

    copy_both = _copy(xs, ys)
    # The points of a non-linear scale are mapped on the worker pool; the linear map is not worth handing over.
    pooled = {"threads": True, "items": N}
    return [
        ("add_line_xform 1e6 points, simplified (vs copying xs, ys)", line_simplified, copy_both),
        ("add_line_xform 1e6 points, simplify=False (vs copying xs, ys)", line_all_points, copy_both),
        ("add_line_xform 1e6 points, log x (vs copying xs, ys)", line_log_scale, copy_both, pooled),
        ("add_markers_xform 1e6 points (vs copying xs, ys)", markers, copy_both),
        ("add_markers_xform 1e6 points, symlog y (vs copying xs, ys)", markers_symlog, copy_both, pooled),
        ("add_markers_xform 1e6 points, log x (vs copying xs, ys)", markers_log, copy_both, pooled),
    ]


def _best_of(fn, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


if __name__ == "__main__":
    for name, ours, baseline, *_ in workloads():
        t_ours = _best_of(ours)
        line = f"{name}: {t_ours / N * 1e9:.1f} ns/point"
        if baseline is not None:
            t_base = _best_of(baseline)
            line += f", copy {t_base / N * 1e9:.1f} ns/point ({t_ours / t_base:.1f}x)"
        print(line)

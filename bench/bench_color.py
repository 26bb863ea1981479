"""Benchmark of value-to-colour mapping: map_colors over 10^6 values against matplotlib's colormap call.

workloads() returns (name, ours, peer_or_None, options) tuples; run this file directly to print ns per value.
"""
import time

import numpy as np

import _quenlark_core as q

N = 1_000_000


def _inputs():
    rng = np.random.default_rng(1)
    values = rng.normal(0.0, 1.0, N)
    values[::97] = np.nan
    return values


def workloads():
    values = _inputs()
    lut = q.colormap_rgba_lut(q.colormap_table("viridis"), 1.0)

    def ours_linear():
        return q.map_colors(values, lut, -3.0, 3.0, "linear")

    def ours_log():
        return q.map_colors(np.abs(values), lut, 1e-3, 3.0, "log")

    peer_linear = peer_log = None
    try:
        import matplotlib
        from matplotlib.colors import LogNorm, Normalize

        cmap = matplotlib.colormaps["viridis"]
        linear_norm, log_norm = Normalize(-3.0, 3.0), LogNorm(1e-3, 3.0)

        def peer_linear():
            return cmap(linear_norm(values), bytes=True)

        def peer_log():
            return cmap(log_norm(np.abs(values)), bytes=True)
    except ImportError:
        pass

    # The entries are computed on the worker pool in pieces; the list of colour tuples is built after.
    options = {"threads": True, "items": N}
    return [
        ("map_colors linear 1e6", ours_linear, peer_linear, options),
        ("map_colors log 1e6", ours_log, peer_log, options),
    ]


def _best_of(fn, repeats=5):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


if __name__ == "__main__":
    for name, ours, peer, _ in workloads():
        line = f"{name}: ours {_best_of(ours) / N * 1e9:.1f} ns/value"
        if peer is not None:
            line += f", matplotlib {_best_of(peer) / N * 1e9:.1f} ns/value"
        print(line)

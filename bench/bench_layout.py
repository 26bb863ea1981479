"""Finite ranges, nice ticks and the layout solver against their peers.

workloads() returns (name, ours, peer or None) triples; run this file to time them directly.
"""

import timeit

import numpy as np

import _quenlark_core as q


def _series(n, seed=0):
    rng = np.random.default_rng(seed)
    values = rng.standard_normal(n)
    values[rng.random(n) < 0.01] = np.nan
    values[rng.random(n) < 0.001] = np.inf
    return values


def _numpy_finite_range(values):
    finite = values[np.isfinite(values)]
    return (np.nanmin(finite), np.nanmax(finite)) if finite.size else None


def _numpy_nan_range(values):
    return np.nanmin(values), np.nanmax(values)


def _matplotlib_locator():
    try:
        from matplotlib.ticker import MaxNLocator
    except ImportError:
        return None
    return MaxNLocator(nbins=6, steps=[1, 2, 2.5, 5, 10])


_INTERVALS = [(0.0, 1.0), (-3.7, 12.2), (1234.5, 1299.1), (1e-9, 7e-9), (-250.0, 1e4), (0.11, 0.19)] * 50


def _ticks_ours():
    for lo, hi in _INTERVALS:
        q.nice_ticks(lo, hi, 7)


def _ticks_peer(locator):
    def run():
        for lo, hi in _INTERVALS:
            values = locator.tick_values(lo, hi)
            [f"{v:.{2}f}" for v in values]

    return run


def _layout_grid():
    cell = (12.0, 10.0, 14.0, 8.0, 25.0, 0.0, 0.0, 30.0, 4.0)
    return lambda: q.solve_layout(1600.0, 1200.0, 20, 20, [cell] * 400, hspace=6.0, wspace=8.0,
                                  suptitle_h=20.0, legend_w=80.0).axes


def _other_layouts(clean):
    """The same values as other arrays a caller may pass: other types, the other byte order, a stride."""
    other = ">f8" if np.little_endian else "<f8"
    return [
        ("float32", clean.astype(np.float32)),
        ("int64", (clean * 1e6).astype(np.int64)),
        ("float64 other byte order", clean.astype(other)),
        ("float64 every other of 2e7", np.repeat(clean, 2)[::2]),
    ]


def workloads(size="full"):
    # The smoke run (size "small") only checks that every workload runs: 10^5 values instead of 10^7.
    n, label = (10**7, "1e7") if size == "full" else (10**5, "1e5")
    values = _series(n)
    clean = _series(n, seed=1)
    clean[~np.isfinite(clean)] = 0.0
    locator = _matplotlib_locator()
    layouts = [
        (f"data_range {label} {kind} (peer: nanmin, nanmax)", (lambda a: lambda: q.data_range(a))(array),
         (lambda a: lambda: _numpy_nan_range(a))(array))
        for kind, array in _other_layouts(clean)
    ]
    return [
        (f"data_range {label} (nan, inf)", lambda: q.data_range(values), lambda: _numpy_finite_range(values)),
        (f"data_range {label} finite", lambda: q.data_range(clean), lambda: _numpy_nan_range(clean)),
        *layouts,
        (f"positive_range {label}", lambda: q.positive_range(values), None),
        (f"paired_range {label}", lambda: q.paired_range(values, clean), None),
        ("nice_ticks x300", _ticks_ours, _ticks_peer(locator) if locator else None),
        ("solve_layout 20x20 + axes", _layout_grid(), None),
    ]


def _best(fn, repeat=5):
    return min(timeit.repeat(fn, number=1, repeat=repeat))


if __name__ == "__main__":
    for name, ours, peer in workloads():
        line = f"{name:32s} ours {_best(ours) * 1e3:9.2f} ms"
        if peer is not None:
            line += f"   peer {_best(peer) * 1e3:9.2f} ms"
        print(line)

"""Speed of the numeric helpers against their usual peers (NumPy, SciPy, contourpy), on one thread.

`workloads()` returns (name, ours, peer_or_None) triples; run this file to time them."""

import sys
import time

import numpy as np

import _quenlark_core as q

try:
    from scipy import stats
except ImportError:
    stats = None

try:
    import contourpy
except ImportError:
    contourpy = None


def contour_field(n=1000):
    y, x = np.mgrid[0:n, 0:n] / n
    return np.sin(6 * x) * np.cos(5 * y) + 0.5 * np.exp(-((x - 0.4) ** 2 + (y - 0.6) ** 2) * 40)


def workloads(size="full"):
    # The smoke run (size "small") only checks that every workload runs: 10^5 values instead of 10^7.
    n, label = (10**7, "1e7") if size == "full" else (10**5, "1e5")
    side = 1000 if size == "full" else 200
    rng = np.random.default_rng(1)
    values = rng.normal(size=n)
    xs, ys = rng.normal(size=n), rng.normal(size=n)
    samples = rng.normal(size=10**4)
    grid = np.linspace(-4.0, 4.0, 512)
    samples_list, grid_list = samples.tolist(), grid.tolist()
    h = len(samples) ** -0.2 * np.std(samples)
    z = contour_field(side)
    levels = np.linspace(-0.9, 1.1, 10)
    noise = np.random.default_rng(5).standard_normal((500, 500))
    noise_levels = np.array([0.0, 0.5])

    out = [
        (f"histogram {label} values, 100 bins", lambda: q.histogram(values, 100, (-5.0, 5.0)),
         lambda: np.histogram(values, 100, (-5.0, 5.0))),
        (f"histogram {label} values, automatic range", lambda: q.histogram(values, 100),
         lambda: np.histogram(values, 100)),
        (f"hist2d {label} pairs, 100 x 100", lambda: q.hist2d(xs, ys, 100, 100, -4.0, 4.0, -4.0, 4.0),
         lambda: np.histogram2d(xs, ys, [100, 100], [[-4.0, 4.0], [-4.0, 4.0]])),
        ("gaussian_kde 1e4 samples on 512 points", lambda: q.gaussian_kde(samples_list, grid_list, h),
         (lambda: stats.gaussian_kde(samples, bw_method=h / np.std(samples, ddof=1))(grid)) if stats else None),
        (f"contour_lines {side} x {side}, 10 levels", lambda: q.contour_lines(z.ravel(), side, side, levels),
         (lambda: [contourpy.contour_generator(z=z, name="serial").lines(lv) for lv in levels]) if contourpy
         else None),
        # About 463,000 points in 37,000 lines: mostly the cost of the result's Python objects.
        ("contour_lines noise 500 x 500, 2 levels", lambda: q.contour_lines(noise.ravel(), 500, 500, noise_levels),
         (lambda: [contourpy.contour_generator(z=noise, name="serial").lines(lv) for lv in noise_levels])
         if contourpy else None),
    ]
    return out


def best_of(fn, repeat=5):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    for name, ours, peer in workloads():
        t_ours = best_of(ours)
        line = f"{name:45s} ours {t_ours * 1e3:9.2f} ms"
        if peer is not None:
            t_peer = best_of(peer)
            line += f"   peer {t_peer * 1e3:9.2f} ms   ratio {t_peer / t_ours:5.2f}x"
        print(line, flush=True)


if __name__ == "__main__":
    sys.exit(main())

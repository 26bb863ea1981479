"""gaussian_kde against SciPy, hexbin against a brute-force nearest-centre search."""

import math

import numpy as np
import pytest
from scipy import stats

import _quenlark_core as q


@pytest.fixture
def rng():
    return np.random.default_rng(7)


def scipy_density(samples, grid, h):
    """SciPy's estimate with kernel standard deviation h (SciPy scales its own ddof=1 deviation)."""
    kde = stats.gaussian_kde(samples, bw_method=h / np.std(samples, ddof=1))
    return kde(grid)


@pytest.mark.parametrize("n", [2, 50, 1000])
@pytest.mark.parametrize("bandwidth", [0.05, 0.7, 3.0])
def test_kde_with_given_bandwidth_matches_scipy(rng, n, bandwidth):
    samples = rng.normal(1.0, 2.0, n)
    grid = np.linspace(samples.min() - 1.0, samples.max() + 1.0, 97)
    got = q.gaussian_kde(list(samples), list(grid), bandwidth)
    ref = scipy_density(samples, grid, bandwidth)
    keep = ref > 1e-250  # SciPy's whitened sum underflows differently far out in the tails
    np.testing.assert_allclose(np.array(got)[keep], ref[keep], rtol=1e-9, atol=0)


@pytest.mark.parametrize("bandwidth", [0.0, -2.0, math.nan])
def test_kde_automatic_bandwidth_is_scott_with_population_variance(rng, bandwidth):
    samples = rng.gamma(2.0, 1.5, 400)
    grid = np.linspace(-1.0, 15.0, 64)
    h = len(samples) ** -0.2 * np.std(samples, ddof=0)
    got = q.gaussian_kde(samples.tolist(), grid.tolist(), bandwidth)
    np.testing.assert_allclose(got, scipy_density(samples, grid, h), rtol=1e-9)


def test_kde_of_equal_samples_falls_back_to_unit_bandwidth():
    got = q.gaussian_kde([1.0, 1.0, 1.0], [1.0, 2.0, -1.0], 0.0)
    expected = stats.norm.pdf([1.0, 2.0, -1.0], loc=1.0, scale=1.0)
    # The normalisation 1 / (h n sqrt(2 pi)) times a sum of n ones need not round like 1 / sqrt(2 pi).
    for g, e in zip(got, expected):
        assert abs(g - e) <= 4 * math.ulp(e)
    assert abs(got[0] - 0.3989422804014327) <= 4 * math.ulp(0.3989422804014327)


def test_kde_without_samples_is_zero():
    assert q.gaussian_kde([], [0.0, 1.0, math.nan], 0.5) == [0.0, 0.0, 0.0]
    assert q.gaussian_kde([1.0], [], 0.5) == []


def test_kde_carries_non_finite_values():
    assert all(math.isnan(d) for d in q.gaussian_kde([0.0, math.nan, 1.0], [0.0, 0.5], 0.0))
    assert all(math.isnan(d) for d in q.gaussian_kde([0.0, math.nan, 1.0], [0.0, 0.5], 0.3))
    # An infinite sample contributes nothing to the sums but spoils the variance: h falls back to 1.
    got = q.gaussian_kde([0.0, math.inf, 2.0], [0.0, 1.0, 5.0], 0.0)
    expected = (stats.norm.pdf([0.0, 1.0, 5.0], 0.0, 1.0) + stats.norm.pdf([0.0, 1.0, 5.0], 2.0, 1.0)) / 3
    np.testing.assert_allclose(got, expected, rtol=1e-14)
    nan_grid = q.gaussian_kde([0.0, 1.0], [math.nan, 0.5], 1.0)
    assert math.isnan(nan_grid[0]) and math.isfinite(nan_grid[1])


def test_kde_argument_kinds():
    with pytest.raises(TypeError, match="^argument 'samples': "):
        q.gaussian_kde("12", [0.0], 1.0)
    with pytest.raises(TypeError, match="^argument 'grid': "):
        q.gaussian_kde([1.0], 0.0, 1.0)
    with pytest.raises(TypeError, match="^argument 'bandwidth': "):
        q.gaussian_kde([1.0], [0.0], None)
    assert q.gaussian_kde((1.0, 2.0), np.array([1.5]), 1) == q.gaussian_kde([1.0, 2.0], [1.5], 1.0)


# --- hexbin ---------------------------------------------------------------------------------------------


def split_cells(cells, nx, ny):
    """Lattice 1 as an (ny + 1, nx + 1) array of (x, y, count), lattice 2 as (ny, nx)."""
    arr = np.array(cells)
    n1 = (nx + 1) * (ny + 1)
    assert len(arr) == n1 + nx * ny
    return arr[:n1].reshape(ny + 1, nx + 1, 3), arr[n1:].reshape(ny, nx, 3)


def brute_force_counts(xs, ys, centres, sx, sy):
    """Counts each point at the centre nearest in the metric where a row step weighs sqrt(3) columns."""
    du = (xs[:, None] - centres[None, :, 0]) / sx
    dv = (ys[:, None] - centres[None, :, 1]) / sy
    d = 3 * dv**2 + du**2
    return np.bincount(np.argmin(d, axis=1), minlength=len(centres)).astype(float)


@pytest.mark.parametrize("gridsize", [1, 5, 10, 23])
def test_hexbin_counts_each_point_at_its_nearest_centre(rng, gridsize):
    xlo, xhi, ylo, yhi = -3.0, 5.0, 10.0, 14.0
    xs = rng.uniform(xlo, xhi, 3000)
    ys = rng.uniform(ylo, yhi, 3000)
    _, sx, sy = q.hexbin([], [], gridsize, xlo, xhi, ylo, yhi)
    nx, ny = gridsize, max(int(gridsize / math.sqrt(3)), 1)
    assert sx == pytest.approx((xhi - xlo) / nx, rel=1e-8)
    assert sy == pytest.approx((yhi - ylo) / ny, rel=1e-15)
    empty, _, _ = q.hexbin([], [], gridsize, xlo, xhi, ylo, yhi)
    centres = np.array(empty)[:, :2]
    # Points (almost) equally near two centres go by the tie rule, tested on its own below.
    d = np.sort(3 * ((ys[:, None] - centres[:, 1]) / sy) ** 2 + ((xs[:, None] - centres[:, 0]) / sx) ** 2, axis=1)
    clear = d[:, 1] - d[:, 0] > 1e-9
    cells, _, _ = q.hexbin(xs[clear], ys[clear], gridsize, xlo, xhi, ylo, yhi)
    np.testing.assert_array_equal(np.array(cells)[:, 2], brute_force_counts(xs[clear], ys[clear], centres, sx, sy))


def test_hexbin_cell_order_and_geometry():
    cells, sx, sy = q.hexbin([], [], 10, 0.0, 10.0, 0.0, 5.0)
    lat1, lat2 = split_cells(cells, 10, 5)
    assert len(cells) == 116
    assert all(c[2] == 0.0 for c in cells)
    np.testing.assert_allclose(lat1[..., 0], np.tile(np.arange(11) * sx + lat1[0, 0, 0], (6, 1)), rtol=1e-12)
    np.testing.assert_allclose(lat1[..., 1], np.tile(np.arange(6)[:, None] * sy, (1, 11)), atol=1e-12)
    np.testing.assert_allclose(lat2[..., 0], lat1[:-1, :-1, 0] + 0.5 * sx, rtol=1e-12)
    np.testing.assert_allclose(lat2[..., 1], lat1[:-1, :-1, 1] + 0.5 * sy, atol=1e-12)
    assert lat1[0, 0, 0] == pytest.approx(0.0, abs=1e-8) and lat1[0, -1, 0] == pytest.approx(10.0, rel=1e-8)


def test_hexbin_gridsize_zero_is_one():
    assert q.hexbin([0.5], [0.5], 0, 0.0, 1.0, 0.0, 1.0) == q.hexbin([0.5], [0.5], 1, 0.0, 1.0, 0.0, 1.0)
    cells, _, _ = q.hexbin([], [], 0, 0.0, 1.0, 0.0, 1.0)
    assert len(cells) == 5


@pytest.mark.parametrize("bound, lo, hi", [(0.0, -0.1, 0.1), (5.0, 4.5, 5.5), (-5.0, -5.5, -4.5)])
def test_hexbin_widens_equal_bounds(bound, lo, hi):
    cells, sx, sy = q.hexbin([], [], 4, bound, bound, bound, bound)
    lat1, _ = split_cells(cells, 4, 2)
    assert lat1[0, 0, 0] == pytest.approx(lo, rel=1e-8) and lat1[0, -1, 0] == pytest.approx(hi, rel=1e-8)
    assert lat1[0, 0, 1] == pytest.approx(lo, rel=1e-15) and lat1[-1, 0, 1] == pytest.approx(hi, rel=1e-15)


def test_hexbin_reversed_bounds_are_swapped(rng):
    xs, ys = rng.normal(size=500), rng.normal(size=500)
    assert q.hexbin(xs, ys, 8, 2.0, -2.0, 3.0, -3.0) == q.hexbin(xs, ys, 8, -2.0, 2.0, -3.0, 3.0)


def test_hexbin_lattice_centres_and_the_tie_rule():
    # Bounds whose padding vanishes in rounding give spacings of exactly 1: grid coordinates are exact.
    x0 = 1e9
    _, sx, sy = q.hexbin([], [], 4, x0, x0 + 4.0, 0.0, 2.0)
    assert (sx, sy) == (1.0, 1.0)
    xs = [x0 + 0.5, x0 + 0.25, x0 + 2.0, x0 + 3.5]
    ys = [0.5, 0.25, 1.0, 1.5]
    cells, _, _ = q.hexbin(xs, ys, 4, x0, x0 + 4.0, 0.0, 2.0)
    lat1, lat2 = split_cells(cells, 4, 2)
    assert lat2[0, 0, 2] == 1.0  # on a lattice-2 centre
    assert lat1[0, 0, 2] == 1.0  # (u, v) = (0.25, 0.25): equal distances go to lattice 1
    assert lat1[1, 2, 2] == 1.0
    assert lat2[1, 3, 2] == 1.0
    assert sum(c[2] for c in cells) == 4.0


def test_hexbin_drops_non_finite_and_outside_points():
    cells, _, _ = q.hexbin([np.nan, 0.5, np.inf, 7.0, 0.5, 0.5], [0.5, np.nan, 0.5, 0.5, -3.0], 3, 0.0, 1.0, 0.0, 1.0)
    assert sum(c[2] for c in cells) == 0.0


def test_hexbin_nan_bound_drops_every_point():
    cells, sx, _ = q.hexbin([0.5], [0.5], 3, np.nan, 1.0, 0.0, 1.0)
    assert math.isnan(sx)
    assert all(math.isnan(c[0]) and c[2] == 0.0 for c in cells)


def test_hexbin_with_more_cells_than_can_be_held_raises_memory_error():
    rows = int((2**32 - 1) / 1.7320508075688772)
    with pytest.raises(MemoryError, match=rf"^hexbin would allocate 4294967295 x {rows} cells \("):
        q.hexbin([0.5], [0.5], 2**32 - 1, 0.0, 1.0, 0.0, 1.0)


def test_hexbin_argument_errors():
    with pytest.raises(TypeError, match="^argument 'gridsize': "):
        q.hexbin([1.0], [1.0], 2.5, 0.0, 1.0, 0.0, 1.0)
    with pytest.raises(OverflowError):
        q.hexbin([1.0], [1.0], -1, 0.0, 1.0, 0.0, 1.0)
    assert q.hexbin.__text_signature__ == "(xs, ys, gridsize, xlo, xhi, ylo, yhi)"

"""histogram, hist2d and the allocation guard of large outputs, checked against NumPy."""

import numpy as np
import pytest

import _quenlark_core as q


def away_from_edges(values, edges, margin=1e-9):
    """Keeps the values that are not within `margin` (relative to the span) of any edge."""
    edges = np.asarray(edges)
    span = abs(edges[-1] - edges[0])
    dist = np.min(np.abs(values[:, None] - edges[None, :]), axis=1)
    return values[dist > margin * span]


@pytest.fixture
def rng():
    return np.random.default_rng(20261212)


@pytest.mark.parametrize("bins", [1, 7, 20, 64, 1000])
@pytest.mark.parametrize("density", [False, True])
def test_histogram_matches_numpy_with_given_range(rng, bins, density):
    lo, hi = -1.5, 2.25
    edges = np.linspace(lo, hi, bins + 1)
    data = away_from_edges(rng.normal(0.3, 1.0, 5000), edges)
    ref_counts, ref_edges = np.histogram(data, bins=bins, range=(lo, hi), density=density)
    got_edges, got_counts = q.histogram(data, bins, (lo, hi), density)
    assert all(isinstance(c, float) for c in got_counts)
    np.testing.assert_allclose(got_edges, ref_edges, rtol=0, atol=1e-12)
    np.testing.assert_allclose(got_counts, ref_counts, rtol=1e-12, atol=0)


@pytest.mark.parametrize("bins", [3, 50])
def test_histogram_automatic_range_matches_numpy_and_skips_non_finite(rng, bins):
    finite = rng.uniform(-3.0, 8.0, 2000)
    edges = np.linspace(finite.min(), finite.max(), bins + 1)
    finite = np.concatenate([[finite.min(), finite.max()], away_from_edges(finite, edges)])
    with_holes = np.concatenate([finite, [np.nan, np.inf, -np.inf]])
    rng.shuffle(with_holes)
    ref_counts, ref_edges = np.histogram(finite, bins=bins)
    got_edges, got_counts = q.histogram(with_holes, bins)
    np.testing.assert_allclose(got_edges, ref_edges, rtol=0, atol=1e-12)
    assert got_counts == list(ref_counts.astype(float))


def test_histogram_takes_sequences_and_buffers_alike(rng):
    data = rng.normal(size=300)
    assert q.histogram(data, 9) == q.histogram(list(data), 9) == q.histogram(data[::1].copy(), 9)
    assert q.histogram(np.repeat(data, 2)[::2], 9) == q.histogram(data, 9)


@pytest.mark.parametrize(
    "values, bins, kwargs, edges, counts",
    [
        ([], 4, {}, [0.0, 0.25, 0.5, 0.75, 1.0], [0.0] * 4),
        ([np.nan, np.inf], 2, {}, [0.0, 0.5, 1.0], [0.0, 0.0]),
        ([5.0, 5.0], 2, {}, [5.0, 5.5, 6.0], [2.0, 0.0]),
        ([0.0, 1.0], 2, {}, [0.0, 0.5, 1.0], [1.0, 1.0]),
        ([0.2, 0.9], 0, {}, [0.2, 0.9], [2.0]),
        ([0.5, 3.0], 2, {"range": (0.0, np.inf)}, [0.0, 0.5, 1.0], [0.0, 1.0]),
        ([0.5, 3.0], 2, {"range": (np.nan, 4.0)}, [0.0, 0.5, 1.0], [0.0, 1.0]),
        ([1.5], 2, {"range": (2.0, 1.0)}, [2.0, 1.5, 1.0], [0.0, 0.0]),
        ([-1.0, 3.0, 2.0000001], 2, {"range": (1.0, 2.0)}, [1.0, 1.5, 2.0], [0.0, 0.0]),
        ([-1.0, 3.0], 2, {"range": (0.0, 1.0), "density": True}, [0.0, 0.5, 1.0], [0.0, 0.0]),
        ([0.0, 0.5, 1.0], 2, {"density": True}, [0.0, 0.5, 1.0], [2 / 3, 4 / 3]),
        ([3.0, 3.0, 3.0], 3, {"range": (3.0, 3.0)}, [3.0, 3 + 1 / 3, 3 + 2 / 3, 4.0], [3.0, 0.0, 0.0]),
        # A width that underflows to zero: every bin but the last is empty, [0, 0).
        ([0.0, 5e-324], 4, {"range": (0.0, 5e-324)}, [0.0] * 5, [0.0, 0.0, 0.0, 2.0]),
        # A width that overflows: the offset is 0 for every value.
        ([0.0, 1e308], 2, {"range": (-1e308, 1e308)}, [np.nan, np.inf, np.inf], [2.0, 0.0]),
    ],
)
def test_histogram_ranges_and_degenerate_input(values, bins, kwargs, edges, counts):
    got_edges, got_counts = q.histogram(values, bins, **kwargs)
    np.testing.assert_allclose(got_edges, edges, rtol=1e-15)
    np.testing.assert_allclose(got_counts, counts, rtol=1e-15)


def test_every_counted_value_lies_within_its_returned_edges():
    # Decimal fractions on the edges are where the offset (v - lo) / w and lo + w * i round differently,
    # e.g. 0.85 with 20 bins over (0, 1), whose bin 17 starts at 0.8500000000000001.
    for bins in (3, 7, 10, 20, 49, 100):
        lo, hi = 0.0, 1.0
        probes = np.concatenate([np.arange(0, 1001) / 1000, np.arange(0, 101) / 100, [np.nextafter(1.0, 0)]])
        edges, counts = q.histogram(probes, bins, (lo, hi))
        assert sum(counts) == len(probes)
        for v in probes:
            _, one = q.histogram([v], bins, (lo, hi))
            i = one.index(1.0)
            assert edges[i] <= v, (bins, v, i)
            assert v < edges[i + 1] or (i == bins - 1 and v <= hi), (bins, v, i)
    edges, counts = q.histogram([0.85], 20, (0.0, 1.0))
    assert edges[17] > 0.85 and counts[16] == 1.0


def test_histogram_argument_errors():
    with pytest.raises(TypeError, match="^argument 'values': "):
        q.histogram("1 2 3", 3)
    with pytest.raises(TypeError, match="^argument 'range': .*'list' object is not an instance of 'tuple'"):
        q.histogram([1.0], 3, [0.0, 1.0])
    with pytest.raises(ValueError, match="^expected tuple of length 2, but got tuple of length 3$"):
        q.histogram([1.0], 3, (0.0, 1.0, 2.0))
    with pytest.raises(OverflowError):
        q.histogram([1.0], -1)
    with pytest.raises(OverflowError):
        q.histogram([1.0], 2**32)
    with pytest.raises(TypeError, match="^argument 'density': "):
        q.histogram([1.0], 3, None, 1)
    assert q.histogram.__text_signature__ == "(values, bins, range=None, density=False)"


def test_histogram_with_more_bins_than_can_be_held_raises_memory_error():
    with pytest.raises(MemoryError, match=r"^histogram would allocate 4294967295 bins \(68\.7 GB, limit 4 GB\); "):
        q.histogram([0.5], 2**32 - 1)


def test_hist2d_matches_numpy(rng):
    nx, ny = 13, 7
    xlo, xhi, ylo, yhi = -2.0, 3.0, 0.5, 4.0
    xs = rng.uniform(-2.5, 3.5, 20000)
    ys = rng.uniform(0.0, 4.5, 20000)
    xe, ye = np.linspace(xlo, xhi, nx + 1), np.linspace(ylo, yhi, ny + 1)
    keep = (np.min(np.abs(xs[:, None] - xe), axis=1) > 1e-9) & (np.min(np.abs(ys[:, None] - ye), axis=1) > 1e-9)
    xs, ys = xs[keep], ys[keep]
    ref, _, _ = np.histogram2d(xs, ys, bins=[nx, ny], range=[[xlo, xhi], [ylo, yhi]])
    got = np.array(q.hist2d(xs, ys, nx, ny, xlo, xhi, ylo, yhi)).reshape(ny, nx)
    np.testing.assert_array_equal(got, ref.T)


def test_hist2d_layout_bounds_and_skipped_points():
    # Entry iy * nx + ix; a point on the upper x bound lands in the last column.
    cells = q.hist2d([3.0, 0.0, 1.5, np.nan, 1.0, 3.5], [0.0, 2.0, 1.0, 1.0, np.inf, 1.0], 3, 2, 0.0, 3.0, 0.0, 2.0)
    assert cells == [0.0, 0.0, 1.0, 1.0, 1.0, 0.0]
    # Surplus elements of the longer array are ignored.
    assert q.hist2d([0.5, 0.5], [0.5], 1, 1, 0.0, 1.0, 0.0, 1.0) == [1.0]


def test_hist2d_with_equal_x_bounds_counts_only_that_x_in_column_zero():
    cells = q.hist2d([2.0, 2.0, 2.0000001, 1.9], [0.1, 0.9, 0.5, 0.5], 4, 2, 2.0, 2.0, 0.0, 1.0)
    assert cells == [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0]


def test_hist2d_nan_bound_excludes_nothing():
    cells = q.hist2d([-5.0, 0.5], [0.5, 0.5], 2, 1, np.nan, 1.0, 0.0, 1.0)
    assert cells == [2.0, 0.0]


@pytest.mark.parametrize("nx, ny", [(0, 3), (3, 0), (0, 0)])
def test_hist2d_needs_a_bin_on_each_axis(nx, ny):
    with pytest.raises(ValueError, match=r"^hist2d needs at least one bin on each axis; got nx=0 or ny=0$"):
        q.hist2d([1.0], [1.0], nx, ny, 0.0, 1.0, 0.0, 1.0)


@pytest.mark.parametrize(
    "nx, ny, gb",
    [
        (30000, 30000, "7.2"),
        (500000001, 1, "4.0"),
        # 4.25 GB is an exact tie at one decimal: it goes to the even digit.
        (531250, 1000, "4.2"),
        (4294967295, 4294967295, None),
    ],
)
def test_hist2d_refuses_counts_over_the_limit(nx, ny, gb):
    gb = gb or f"{float(nx) * float(ny) * 8.0 / 1e9:.1f}"
    with pytest.raises(MemoryError) as info:
        q.hist2d([], [], nx, ny, 0.0, 1.0, 0.0, 1.0)
    assert str(info.value) == (
        f"hist2d would allocate {nx} x {ny} bins ({gb} GB, limit 4 GB); reduce the resolution or the bin count"
    )


def test_hist2d_argument_errors():
    with pytest.raises(TypeError, match="^argument 'xhi': "):
        q.hist2d([1.0], [1.0], 1, 1, 0.0, "1", 0.0, 1.0)
    with pytest.raises(TypeError, match="^argument 'ys': "):
        q.hist2d([1.0], 5.0, 1, 1, 0.0, 1.0, 0.0, 1.0)
    assert q.hist2d.__text_signature__ == "(xs, ys, nx, ny, xlo, xhi, ylo, yhi)"

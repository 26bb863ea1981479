"""Finite ranges: data_range, positive_range, paired_range, offset_range."""

import math

import numpy as np
import pytest

import _quenlark_core as q

nan = math.nan
inf = math.inf


def same_float(a, b):
    """Equal as values, with the sign of zero and NaN-ness compared too."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


def assert_same(result, expected):
    if expected is None:
        assert result is None
        return
    assert isinstance(result, tuple) and len(result) == len(expected)
    for got, want in zip(result, expected):
        if isinstance(want, tuple):
            assert_same(got, want)
        else:
            assert isinstance(got, float)
            assert same_float(got, want), (result, expected)


@pytest.mark.parametrize(
    "fn, args, expected",
    [
        (q.data_range, ([],), None),
        (q.data_range, ([nan, inf, -inf],), None),
        (q.data_range, ([1.0, nan, -inf, 3.0],), (1.0, 3.0)),
        (q.data_range, ([0.0, -0.0],), (0.0, 0.0)),
        (q.data_range, ([-0.0, 0.0],), (-0.0, -0.0)),
        (q.data_range, ([5e-324, -5e-324],), (-5e-324, 5e-324)),
        (q.positive_range, ([0.0, -1.0, -0.0],), None),
        (q.positive_range, ([5e-324, 2.0],), (5e-324, 2.0)),
        (q.positive_range, ([inf, 3.0, nan, -2.0, 0.5],), (0.5, 3.0)),
        (q.paired_range, ([1.0, 2.0, 3.0], [4.0, nan]), ((1.0, 1.0), (4.0, 4.0))),
        (q.paired_range, ([nan, 1.0], [1.0, inf]), None),
        (q.paired_range, ([], [1.0]), None),
        (q.paired_range, ([-0.0, 0.0, 2.0], [0.0, -0.0, -1.0]), ((-0.0, 2.0), (-1.0, 0.0))),
        (q.offset_range, ([1.0], [0.5]), (0.5, 1.5)),
        (q.offset_range, ([1.0], [0.5], False), (1.5, 1.5)),
        (q.offset_range, ([1e308], [1e308]), (0.0, 0.0)),
        (q.offset_range, ([1.0, 2.0], []), None),
        (q.offset_range, ([1.0, 10.0], [-3.0, 1.0], False), (-2.0, 11.0)),
        (q.offset_range, ([1.0, 10.0, 99.0], [2.0, 1.0]), (-1.0, 11.0)),
        (q.offset_range, ([-1e308], [1e308], False), (0.0, 0.0)),
        (q.offset_range, ([nan, 4.0], [1.0, inf]), None),
    ],
)
def test_worked_examples(fn, args, expected):
    assert_same(fn(*args), expected)


def random_series(rng, n):
    values = rng.normal(0.0, 1e3, n)
    values[rng.random(n) < 0.1] = np.nan
    values[rng.random(n) < 0.05] = np.inf
    values[rng.random(n) < 0.05] = -np.inf
    values[rng.random(n) < 0.05] = 0.0
    return values


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_scans_agree_with_numpy(seed):
    rng = np.random.default_rng(seed)
    xs = random_series(rng, 5000)
    ys = random_series(rng, 4000)
    offsets = np.abs(random_series(rng, 4500))

    finite = xs[np.isfinite(xs)]
    assert q.data_range(xs) == (np.nanmin(finite), np.nanmax(finite))

    positive = xs[np.isfinite(xs) & (xs > 0)]
    assert q.positive_range(xs) == (positive.min(), positive.max())

    n = min(len(xs), len(ys))
    both = np.isfinite(xs[:n]) & np.isfinite(ys[:n])
    px, py = xs[:n][both], ys[:n][both]
    assert q.paired_range(xs, ys) == ((px.min(), px.max()), (py.min(), py.max()))

    m = min(len(xs), len(offsets))
    with np.errstate(invalid="ignore", over="ignore"):
        high = xs[:m] + offsets[:m]
        low = xs[:m] - offsets[:m]
    one = high[np.isfinite(high)]
    two = np.concatenate([one, low[np.isfinite(low)]])
    assert q.offset_range(xs, offsets, False) == (one.min(), one.max())
    assert q.offset_range(xs, offsets) == (two.min(), two.max())
    assert q.offset_range(xs, offsets, two_sided=True) == (two.min(), two.max())


def test_first_signed_zero_seen_is_kept_among_other_values():
    # The minimum is zero, reached first as -0.0; the maximum is zero, reached first as +0.0.
    assert_same(q.data_range([-0.0, -0.0, 0.0]), (-0.0, -0.0))
    assert_same(q.data_range([nan, -3.0, -0.0, 0.0]), (-3.0, -0.0))
    assert_same(q.data_range([0.0, 5.0, -0.0]), (0.0, 5.0))
    assert_same(q.offset_range([1.0], [1.0], False), (2.0, 2.0))
    assert_same(q.offset_range([-1.0], [-1.0]), (-2.0, 0.0))


def strict_scan(candidates):
    """The rule itself: strict comparisons in order, so the first of equal values stays."""
    lo, hi = inf, -inf
    for c in candidates:
        if math.isfinite(c):
            lo = c if c < lo else lo
            hi = c if c > hi else hi
    return None if lo > hi else (lo, hi)


@pytest.mark.parametrize("dtype", [np.float64, np.float32])
@pytest.mark.parametrize("seed", range(6))
def test_long_scans_keep_the_first_signed_zero(seed, dtype):
    """Zeros of both signs scattered over arrays longer than the scans' blocks, placed so that a zero is
    the minimum, the maximum or both; the signs must be those of the first zero in order."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(2000, 5000))
    shape = seed % 3  # 0: zeros and positives, 1: zeros and negatives, 2: zeros only (and NaN)
    values = np.abs(rng.normal(0.0, 1.0, n)) * (1.0, -1.0, 0.0)[shape]
    values[rng.random(n) < 0.3] = 0.0
    values[rng.random(n) < 0.3] = -0.0
    values[rng.random(n) < 0.05] = nan
    values[: int(rng.integers(0, 3000))] = nan  # the first zero falls in a later block
    offsets = np.where(rng.random(n) < 0.5, 0.0, -0.0)
    values, offsets = values.astype(dtype), offsets.astype(dtype)
    xs, ys = values, np.roll(values, 1)
    v, o = [float(x) for x in values], [float(x) for x in offsets]  # what the scans compare, as doubles
    both = [(x, y) for x, y in zip(v, v[-1:] + v[:-1]) if math.isfinite(x) and math.isfinite(y)]

    assert_same(q.data_range(values), strict_scan(v))
    assert_same(q.positive_range(values), strict_scan(x for x in v if x > 0))
    want = (strict_scan(x for x, _ in both), strict_scan(y for _, y in both)) if both else None
    assert_same(q.paired_range(xs, ys), want)
    assert_same(q.offset_range(values, offsets, False), strict_scan(a + b for a, b in zip(v, o)))
    interleaved = [c for a, b in zip(v, o) for c in (a - b, a + b)]
    assert_same(q.offset_range(values, offsets), strict_scan(interleaved))


@pytest.mark.parametrize(
    "make",
    [
        lambda v: v,
        lambda v: v.tolist(),
        lambda v: tuple(v.tolist()),
        lambda v: v.astype(">f8"),
        lambda v: v.astype("<f8"),
        lambda v: np.repeat(v, 2)[::2],
        lambda v: memoryview(v),
    ],
    ids=["array", "list", "tuple", "big-endian", "little-endian", "strided", "memoryview"],
)
def test_every_array_form_gives_the_same_bounds(make):
    values = np.array([3.5, nan, -2.25, inf, 7.0, -0.0])
    assert q.data_range(make(values)) == (-2.25, 7.0)
    assert q.positive_range(make(values)) == (3.5, 7.0)


def test_float32_input_is_read_by_value():
    values = np.array([0.1, -0.3, 2.5], dtype=np.float32)
    assert q.data_range(values) == (float(values[1]), float(values[2]))


def test_large_array():
    rng = np.random.default_rng(7)
    values = rng.standard_normal(1_000_003)
    values[::97] = np.nan
    assert q.data_range(values) == (np.nanmin(values), np.nanmax(values))


@pytest.mark.parametrize(
    "call, name",
    [
        (lambda: q.data_range("1.0"), "values"),
        (lambda: q.data_range(1.0), "values"),
        (lambda: q.positive_range([1.0, "x"]), "values"),
        (lambda: q.paired_range([1.0], None), "ys"),
        (lambda: q.offset_range([1.0], [1.0], 1), "two_sided"),
        (lambda: q.offset_range([1.0], {}), "offsets"),
    ],
)
def test_conversion_errors_name_the_argument(call, name):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value).startswith(f"argument '{name}': ")


def test_bool_refusal_and_keywords():
    with pytest.raises(TypeError, match="^argument 'two_sided': 'int' object is not an instance of 'bool'$"):
        q.offset_range([1.0], [0.5], 1)
    assert q.offset_range(offsets=[0.5], values=[1.0], two_sided=np.bool_(False)) == (1.5, 1.5)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'ys'"):
        q.paired_range([1.0])
    assert q.offset_range.__text_signature__ == "(values, offsets, two_sided=True)"

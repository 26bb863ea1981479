"""nice_ticks: step choice, cleaned values and exact fixed-point labels."""

import math
import random
from decimal import Decimal, localcontext

import pytest

import _quenlark_core as q

nan = math.nan
inf = math.inf
NICE = (Decimal(1), Decimal(2), Decimal("2.5"), Decimal(5))


def fixed(value, decimals):
    """Fixed-point text correctly rounded from the exact binary value, ties to even, "-0" dropped."""
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "-inf" if value < 0 else "inf"
    with localcontext() as ctx:
        ctx.prec = 1000
        text = format(Decimal(value), f".{decimals}f")
    if text.startswith("-") and set(text[1:]) <= set("0."):
        text = text[1:]
    return text


def reference_step(span, n):
    """m * 10^e for the decade e of span / n: the first m of 1, 2, 2.5, 5 whose tick count fits, else 10."""
    e = math.floor(math.log10(span / n))
    for m in NICE:
        step = m.scaleb(e)
        if span / float(step) <= (n - 1) + 1e-9:
            return step
    return Decimal(1).scaleb(e + 1)


def decimals_of(step):
    return min(max(0, -step.normalize().as_tuple().exponent), 17)


def budget(max_ticks):
    return max_ticks if max_ticks >= 3 else 2


@pytest.mark.parametrize(
    "args, expected",
    [
        ((0, 1), [(0.0, "0.0"), (0.2, "0.2"), (0.4, "0.4"), (0.6, "0.6"), (0.8, "0.8"), (1.0, "1.0")]),
        ((1, 0), [(0.0, "0.0"), (0.2, "0.2"), (0.4, "0.4"), (0.6, "0.6"), (0.8, "0.8"), (1.0, "1.0")]),
        ((0, 100), [(0.0, "0"), (20.0, "20"), (40.0, "40"), (60.0, "60"), (80.0, "80"), (100.0, "100")]),
        ((0, 1, 0), [(0.0, "0"), (1.0, "1")]),
        ((0, 1, 5), [(0.0, "0.00"), (0.25, "0.25"), (0.5, "0.50"), (0.75, "0.75"), (1.0, "1.00")]),
        ((5, 5), [(5.0, "5")]),
        ((-inf, 1), [(-inf, "-inf")]),
        ((1, inf), [(1.0, "1")]),
        ((inf, -inf), [(-inf, "-inf")]),
        ((0.11, 0.19, 2), [(0.11, "0.1"), (0.19, "0.2")]),
        ((-1, 1, 3), [(-1.0, "-1"), (0.0, "0"), (1.0, "1")]),
    ],
)
def test_worked_examples(args, expected):
    assert q.nice_ticks(*args) == expected


@pytest.mark.parametrize("args", [(nan, 5), (nan, nan), (nan, -inf)])
def test_nan_lower_bound_is_the_single_tick(args):
    [(value, label)] = q.nice_ticks(*args)
    assert math.isnan(value) and label == "NaN"


def test_nan_upper_bound_keeps_the_lower():
    assert q.nice_ticks(5, nan) == [(5.0, "5")]


def test_zero_tick_is_positive_zero():
    for lo, hi in [(0.0, 1.0), (-0.0, 1.0), (-1.0, 0.0), (-2.0, 2.0)]:
        zeros = [(v, label) for v, label in q.nice_ticks(lo, hi) if v == 0.0]
        assert zeros and all(math.copysign(1.0, v) == 1.0 and label.lstrip("0.") == "" for v, label in zeros)


@pytest.mark.parametrize(
    "value, label",
    # a single tick is labelled with no decimals: exact ties go to the even digit, "-0" loses its sign
    [(0.5, "0"), (1.5, "2"), (2.5, "2"), (-0.5, "0"), (-1.5, "-2"), (-2.5, "-2"), (0.125, "0"),
     (1e22, "10000000000000000000000"), (-0.0, "0"), (0.49999999999999994, "0")],
)
def test_single_tick_labels_round_ties_to_even(value, label):
    assert q.nice_ticks(value, value) == [(value if value != 0 else 0.0, label)]
    assert label == fixed(value, 0)


def check_ticks(lo, hi, max_ticks):
    """The ticks of an ordinary interval: the reference step's multiples covering it, cleaned and labelled."""
    ticks = q.nice_ticks(lo, hi, max_ticks)
    assert ticks == q.nice_ticks(hi, lo, max_ticks)
    step = reference_step(hi - lo, budget(max_ticks))
    decimals = decimals_of(step)
    values = [v for v, _ in ticks]
    assert values == sorted(values)
    for value, label in ticks:
        assert label == fixed(value, decimals)
    slack = float(step) * 1e-9
    multiples = [k for k in range(math.ceil(Decimal(lo - slack) / step), math.floor(Decimal(hi + slack) / step) + 1)]
    if not multiples:
        assert values == [lo, hi]
        return
    assert len(values) == len(multiples)
    for value, k in zip(values, multiples):
        exact = step * k
        # cleaned to 12 significant digits: the double nearest to the exact multiple
        if exact == 0 or Decimal("1e-11") <= abs(exact) < Decimal("1e11"):
            assert value == float(exact), (lo, hi, max_ticks, value, exact)
        else:
            assert math.isclose(value, float(exact), rel_tol=1e-11)


@pytest.mark.parametrize(
    "lo, hi, max_ticks",
    [
        (0.0, 1.0, 7),
        (-3.7, 12.2, 7),
        (0.001, 0.0047, 5),
        (1234.5, 1299.1, 10),
        (-1e-9, 3e-9, 7),
        (1e300, 7e300, 7),
        (-5e307, 8e307, 6),
        (17.0, 17.5, 2),
        (0.46, 0.49, 2),
        (99.0, 101.0, 3),
        (0.0, 1e6, 100),
    ],
)
def test_ordinary_tiny_and_huge_intervals(lo, hi, max_ticks):
    check_ticks(lo, hi, max_ticks)


def integer_power(base, exponent):
    """base ** exponent by repeated squaring, the reciprocal for a negative exponent (not pow())."""
    n = abs(exponent)
    result = base if n % 2 else 1.0
    while n > 1:
        n >>= 1
        base *= base
        if n % 2:
            result *= base
    return 1.0 / result if exponent < 0 else result


def cleaned(v):
    """12 significant digits kept: v * 10^(11 - e) rounded half away from zero, divided back."""
    p = integer_power(10.0, 11 - math.floor(math.log10(abs(v))))
    if math.isinf(p) or p == 0.0:
        return v
    return round_half_away(v * p) / p


def round_half_away(x):
    """C's round(): halves away from zero, exact for every finite double."""
    whole = math.floor(abs(x))
    return math.copysign(whole + (1.0 if abs(x) - whole >= 0.5 else 0.0), x)


def one_per_label(ticks):
    """Of neighbours sharing a label, the tick nearest the number the label shows (the first on a tie)."""
    out = []
    for value, label in ticks:
        if out and out[-1][1] == label:
            if abs(value - float(label)) < abs(out[-1][0] - float(label)):
                out[-1] = (value, label)
        else:
            out.append((value, label))
    return out


@pytest.mark.parametrize(
    "lo, hi",
    [(0.0, 6e34), (1e40, 3e40), (-4e150, 1e150), (0.0, 3e-23), (1e-23, 4e-23), (1e-200, 8e-200), (3e-300, 9e-300)],
)
def test_far_from_one_the_cleaning_scale_is_an_integer_power(lo, hi):
    # Beyond 10^22 the integer power and pow() round differently; the values follow the integer power.
    # Below 1e-17 every label reads 0.00000000000000000: one tick stands for them all, the one nearest 0.
    n = 7
    mag = 10.0 ** math.floor(math.log10((hi - lo) / n))
    step = next((f * mag for f in (1.0, 2.0, 2.5, 5.0) if (hi - lo) / (f * mag) <= (n - 1) + 1e-9), 10.0 * mag)
    k0 = math.ceil((lo - step * 1e-9) / step)
    k1 = math.floor((hi + step * 1e-9) / step)
    expected = [0.0 if k == 0 else cleaned(step * float(k)) for k in range(k0, k1 + 1)]
    decimals = decimals_of(reference_step(hi - lo, n))
    assert q.nice_ticks(lo, hi, n) == one_per_label([(v, fixed(v, decimals)) for v in expected])


def test_random_intervals():
    rng = random.Random(1234)
    for _ in range(400):
        scale = 10.0 ** rng.uniform(-12, 12)
        lo = rng.uniform(-10, 10) * scale
        hi = lo + rng.uniform(1e-3, 20) * scale
        check_ticks(lo, hi, rng.randrange(0, 25))


@pytest.mark.parametrize(
    "lo, hi",
    [
        (1.0, math.nextafter(1.0, 2.0)),
        (1e16, 1e16 + 2.0),
        (-1e300, math.nextafter(-1e300, 0.0)),
        (0.0, 5e-324),
        (-1e308, 1e308),
        (-1.7976931348623157e308, 1.7976931348623157e308),
    ],
)
def test_intervals_too_narrow_or_wide_to_count_give_their_bounds(lo, hi):
    # Multiples of these steps lie beyond 2^53, the step underflows or the span overflows: the bounds stand in
    # (one of them when both show the same label: 0 and 5e-324 are both "0").
    span = hi - lo
    decimals = 0 if math.isinf(span) or span / 7 == 0 else decimals_of(reference_step(span, 7))
    assert q.nice_ticks(lo, hi) == one_per_label([(lo, fixed(lo, decimals)), (hi, fixed(hi, decimals))])


@pytest.mark.parametrize("max_ticks", [10**5, 10**7, 2**32 - 1])
def test_huge_budget_gives_a_bounded_even_list(max_ticks):
    ticks = q.nice_ticks(0.0, 1.0, max_ticks)
    values = [v for v, _ in ticks]
    assert 1000 <= len(values) <= 10001
    assert values[0] == 0.0 and values[-1] == 1.0
    step = Decimal(repr(values[1]))
    assert all(math.isclose(v, float(step * k), rel_tol=1e-11, abs_tol=1e-15) for k, v in enumerate(values))
    assert all(label == fixed(v, decimals_of(step)) for v, label in ticks)


def test_argument_conversion():
    assert q.nice_ticks.__text_signature__ == "(vmin, vmax, max_ticks=7)"
    assert q.nice_ticks(vmax=1, vmin=0, max_ticks=3) == q.nice_ticks(0.0, 1.0, 3)
    with pytest.raises(TypeError, match="^argument 'max_ticks': "):
        q.nice_ticks(0, 1, None)
    with pytest.raises(TypeError, match="^argument 'max_ticks': "):
        q.nice_ticks(0, 1, 2.0)
    with pytest.raises(OverflowError):
        q.nice_ticks(0, 1, -1)
    with pytest.raises(OverflowError):
        q.nice_ticks(0, 1, 2**32)
    with pytest.raises(TypeError, match="^argument 'vmin': "):
        q.nice_ticks("0", 1)
    with pytest.raises(TypeError, match="^argument 'vmax': "):
        q.nice_ticks(0, None)


# ------------------------------------------------------------------------- repeated values and labels


def step_in_doubles(span, n):
    """The step of rule 2 computed as the module computes it, in double arithmetic."""
    if span == 0 or not math.isfinite(span):
        return 1.0
    raw = span / n
    mag = 10.0 ** math.floor(math.log10(raw)) if raw > 0 else 0.0
    if mag == 0.0:
        return 0.0
    return next((f * mag for f in (1.0, 2.0, 2.5, 5.0) if span / (f * mag) <= (n - 1) + 1e-9), 10.0 * mag)


def decimals_in_doubles(step):
    if step == 0 or not math.isfinite(step):
        return 0
    scale = 1.0
    for x in range(18):
        d = abs(step) * scale
        if d >= 0.999999999 and abs(d - round_half_away(d)) < d * 1e-6:
            return x
        scale *= 10.0
    return 17


def listed_ticks(lo, hi, max_ticks):
    """The ticks of a finite interval lo < hi as the algorithm lists and cleans them, repeats and all, with
    the tick range's slack and the label decimals."""
    n = float(min(max_ticks, 10000)) if max_ticks >= 3 else 2.0
    step = step_in_doubles(hi - lo, n)
    decimals = decimals_in_doubles(step)
    slack = step * 1e-9
    bounds = [(lo, fixed(lo, decimals)), (hi, fixed(hi, decimals))]
    if not step > 0:
        return bounds, slack, decimals
    first, last = (lo - slack) / step, (hi + slack) / step
    if not (math.isfinite(first) and math.isfinite(last)):
        return bounds, slack, decimals
    k0, k1 = float(math.ceil(first)), float(math.floor(last))
    if max(abs(k0), abs(k1)) >= 2.0**53 or k1 - k0 > n + 1 or k1 < k0:
        return bounds, slack, decimals
    ticks, k = [], k0
    while k < k1 + 0.5:
        v = step * k
        v = 0.0 if v == 0 else cleaned(v)
        ticks.append((v, fixed(v, decimals)))
        k += 1.0
    return ticks, slack, decimals


def repeats(ticks):
    return len({v for v, _ in ticks}) < len(ticks) or len({label for _, label in ticks}) < len(ticks)


def without_repeats(lo, hi, max_ticks):
    """The rule for a listing that repeats a value or a label: the distinct values inside the interval (with
    the slack), one per label; when fewer than two remain, the bounds if they show two labels."""
    ticks, slack, decimals = listed_ticks(lo, hi, max_ticks)
    if not repeats(ticks):
        return ticks
    inside = [t for t in ticks if lo - slack <= t[0] <= hi + slack]
    kept = one_per_label([t for i, t in enumerate(inside) if i == 0 or t[0] != inside[i - 1][0]])
    if len(kept) >= 2:
        return kept
    bounds = one_per_label([(lo, fixed(lo, decimals)), (hi, fixed(hi, decimals))])
    return bounds if len(bounds) > len(kept) else kept


@pytest.mark.parametrize(
    "args, expected",
    [
        # multiples of 2e-6 near 1e6 keep 12 significant digits: they collapse onto 1e6 and 1e6 + 1e-5
        ((1e6, 1e6 + 1e-5, 6), [(1e6, "1000000.000000"), (1000000.00001, "1000000.000010")]),
        ((1e6, 1e6 + 3e-5, 7), [(1e6, "1000000.000000"), (1000000.00001, "1000000.000010"),
                                (1000000.00002, "1000000.000020"), (1000000.00003, "1000000.000030")]),
        # every multiple of 1e-6 in here cleans to 1e6 or 1e6 + 1e-5, both outside: the bounds stand in
        ((1e6 + 2e-6, 1e6 + 8e-6, 7), [(1e6 + 2e-6, "1000000.000002"), (1e6 + 8e-6, "1000000.000008")]),
        # all nineteen steps of 1 clean to -74176583087800, which lies outside the interval
        ((-74176583087822.84, -74176583087804.23, 22),
         [(-74176583087822.84, "-74176583087823"), (-74176583087804.23, "-74176583087804")]),
        # seventeen decimals show every tick as zero: the zero tick stands for them
        ((-3e-300, 3e-300, 7), [(0.0, "0.00000000000000000")]),
        ((1e-300, 3e-300, 7), [(1e-300, "0.00000000000000000")]),
        ((2.2e-308, 9e-308, 4), [(2.5 * 1e-308, "0.00000000000000000")]),
    ],
)
def test_collapsed_ticks_give_fewer_distinct_ones(args, expected):
    got = q.nice_ticks(*args)
    assert got == expected
    assert got == q.nice_ticks(args[1], args[0], args[2])


def random_interval(rng):
    kind = rng.randrange(5)
    if kind == 0:  # ordinary
        scale = 10.0 ** rng.uniform(-15, 15)
        lo = rng.uniform(-10, 10) * scale
        return lo, lo + rng.uniform(1e-3, 20) * scale
    if kind == 1:  # narrow for its magnitude
        lo = rng.choice([1, -1]) * 10.0 ** rng.uniform(-12, 18)
        return lo, lo + abs(lo) * 10.0 ** rng.uniform(-16, -5)
    if kind == 2:  # a few doubles wide
        lo = hi = rng.uniform(-1, 1) * 10.0 ** rng.uniform(-30, 30)
        for _ in range(rng.randrange(1, 40)):
            hi = math.nextafter(hi, inf)
        return lo, hi
    if kind == 3:  # tiny magnitudes, around zero or not
        s = 10.0 ** rng.uniform(-320, -10)
        lo = rng.uniform(-1, 1) * s
        return lo, lo + rng.uniform(1e-3, 2) * s
    step = 10.0 ** rng.randrange(-20, 20) * rng.choice([1, 2, 2.5, 5])  # round numbers
    lo = step * rng.randrange(-1000, 1000)
    return lo, lo + step * rng.randrange(1, 40)


def test_random_intervals_never_repeat_and_change_only_what_repeated():
    rng = random.Random(2024)
    changed = 0
    for _ in range(6000):
        lo, hi = random_interval(rng)
        if not lo < hi:
            continue
        max_ticks = rng.choice([rng.randrange(0, 30), rng.randrange(0, 200)])
        got = q.nice_ticks(lo, hi, max_ticks)
        assert not repeats(got), (lo, hi, max_ticks, got)
        listed, _, _ = listed_ticks(lo, hi, max_ticks)
        if not repeats(listed):
            assert got == listed, (lo, hi, max_ticks)
        else:
            changed += 1
            assert got == without_repeats(lo, hi, max_ticks), (lo, hi, max_ticks)
    assert changed > 500  # the sample reaches the rule often

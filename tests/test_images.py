"""Colormapped images: argument conversion, short inputs and impossible sizes."""
import os
import subprocess
import sys

import numpy as np
import pytest

import _quenlark_core as q
from buffer_only import BufferOnly
from raises_exactly import raises_exactly

STR_REFUSAL = "a str cannot be taken as a list"
LUT = bytes(range(256)) * 4


def image(s, values, width, height, lut=LUT, **kw):
    s.add_colormapped_image(values, width, height, 0.0, 1.0, lut, True, 0.0, 0.0, 10.0, 10.0, **kw)


def internal_error(call):
    with pytest.raises(BaseException) as info:
        call()
    assert type(info.value).__name__ == "InternalError"
    assert not isinstance(info.value, Exception)
    return str(info.value)


def test_large_field_goes_through_the_buffer_path():
    values = np.random.default_rng(2).random(1000 * 1000)
    values[::7] = np.nan
    s = q.Scene(100, 100)
    image(s, BufferOnly(values), 1000, 1000, norm="log", flip_x=True)


def svg_of_image(values, width, height, vmin=0.0, **kw):
    s = q.Scene(20, 20)
    s.add_colormapped_image(values, width, height, vmin, 1.0, LUT, True, 0.0, 0.0, 20.0, 20.0, **kw)
    return s.to_svg(dpi=72.0 * 4)


@pytest.mark.parametrize(
    "values",
    [
        np.linspace(-0.2, 1.2, 300),
        np.linspace(-0.2, 1.2, 600)[::2],
        np.linspace(-0.2, 1.2, 300)[::-1].copy()[::-1],
        np.linspace(-0.2, 1.2, 300).astype(np.float32),
        np.linspace(-0.2, 1.2, 300).astype(">f8"),
        memoryview(np.linspace(-0.2, 1.2, 300)),
    ],
    ids=["numpy", "numpy-strided", "numpy-reversed", "float32", "big-endian", "memoryview"],
)
def test_values_read_where_they_lie_give_the_image_of_their_items(values):
    expected = svg_of_image([float(v) for v in np.asarray(values)], 20, 15, flip_x=True)
    assert svg_of_image(values, 20, 15, flip_x=True) == expected


def test_the_image_shows_the_values_as_they_were_when_converted():
    """The values are read in place only while no later argument's conversion can run Python code; one that
    can must not change what the image shows."""
    values = np.linspace(0.0, 1.0, 300)
    expected = svg_of_image(values.copy(), 20, 15)

    class Meddling:
        def __float__(self):
            values[:] = 0.5
            return 0.0

    assert svg_of_image(values, 20, 15, vmin=Meddling()) == expected


@pytest.mark.parametrize("norm", ["linear", "log", "logit", "symlog", "symlog:0.01", "nonsense"])
def test_non_finite_and_out_of_range_values_never_raise(norm):
    s = q.Scene(10, 10)
    values = [float("nan"), float("inf"), -float("inf"), -1.0, 0.0, 0.5, 1.0, 2.0, 1e308]
    image(s, values, 3, 3, norm=norm)
    s.add_colormapped_image(values, 9, 1, float("nan"), float("nan"), LUT, False, 0, 0, -5, float("nan"),
                            norm=norm)


def test_extra_values_are_ignored_and_sizes_may_be_zero():
    s = q.Scene(10, 10)
    image(s, [0.0] * 10, 2, 2)
    image(s, [], 0, 7)
    image(s, [], 7, 0)


@pytest.mark.parametrize(
    "values, width, height, origin_upper, message",
    [
        ([0.0, 1.0, 2.0], 2, 2, True, "index out of bounds: the len is 3 but the index is 3"),
        ([0.0, 1.0], 2, 2, False, "index out of bounds: the len is 2 but the index is 2"),
        ([], 1, 1, True, "index out of bounds: the len is 0 but the index is 0"),
    ],
)
def test_too_few_values_raise_the_internal_error(values, width, height, origin_upper, message):
    s = q.Scene(10, 10)
    msg = internal_error(
        lambda: s.add_colormapped_image(values, width, height, 0, 1, LUT, origin_upper, 0, 0, 1, 1))
    assert msg == message
    image(s, [0.0], 1, 1)  # the borrow was released


def test_short_table_raises_only_when_an_entry_past_its_end_is_needed():
    s = q.Scene(10, 10)
    short = bytes(8)  # entries 0 and 1
    image(s, [float("nan")] * 4, 2, 2, lut=short)
    image(s, [0.0, 1.0 / 255.0], 2, 1, lut=short)
    assert internal_error(lambda: image(s, [0.0, 1.0], 2, 1, lut=short)) == (
        "index out of bounds: the len is 8 but the index is 1020")


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda s: image(s, "abc", 1, 1), TypeError, f"argument 'values': {STR_REFUSAL}"),
        (lambda s: image(s, [0.0], -1, 1), OverflowError, "out of range integral type conversion attempted"),
        (lambda s: image(s, [0.0], 1, 2**32), OverflowError, "out of range integral type conversion attempted"),
        (lambda s: image(s, [0.0], 1, 1, lut="ab"), TypeError, f"argument 'lut': {STR_REFUSAL}"),
        (lambda s: image(s, [0.0], 1, 1, lut=[256]), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda s: s.add_colormapped_image([0.0], 1, 1, 0, 1, LUT, 1, 0, 0, 1, 1), TypeError,
         "argument 'origin_upper': 'int' object is not an instance of 'bool'"),
        (lambda s: image(s, [0.0], 1, 1, norm=3), TypeError, "argument 'norm': 'int' object is not an instance of 'str'"),
        (lambda s: image(s, [0.0], 1, 1, flip_x=None), TypeError,
         "argument 'flip_x': 'None' is not an instance of 'bool'"),
    ],
)
def test_conversion_errors(call, exc, message):
    s = q.Scene(10, 10)
    raises_exactly(exc, message, call, s)


def test_size_beyond_64_bits_raises_memory_error():
    s = q.Scene(10, 10)
    with pytest.raises(MemoryError):
        image(s, [], 2**32 - 1, 2**32 - 1)
    image(s, [0.0], 1, 1)


UNALLOCATABLE = """
import resource
import _quenlark_core as q
resource.setrlimit(resource.RLIMIT_AS, (2_000_000_000, resource.RLIM_INFINITY))
s = q.Scene(10, 10)
try:
    s.add_colormapped_image([], 100_000, 100_000, 0, 1, bytes(1024), True, 0, 0, 1, 1)
except Exception as e:
    print("Exception", type(e).__name__)
except BaseException as e:
    print("BaseException", type(e).__name__)
"""


@pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")), reason="the sanitizer reserves address space")
def test_unallocatable_image_raises_instead_of_ending_the_process():
    r = subprocess.run([sys.executable, "-c", UNALLOCATABLE], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.split()[:2] in (["Exception", "MemoryError"], ["BaseException", "InternalError"])


SHORT_AND_HUGE = """
import resource
import _quenlark_core as q
resource.setrlimit(resource.RLIMIT_AS, (2_000_000_000, resource.RLIM_INFINITY))
try:
    q.Scene(10, 10).add_colormapped_image([0.5] * 3, 100_000, 100_000, 0, 1, bytes(1024), False, 0, 0, 1, 1)
except BaseException as e:
    print(type(e).__name__, e)
"""


@pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")), reason="the sanitizer reserves address space")
def test_too_few_values_for_a_huge_image_fail_before_any_allocation():
    # Origin at the bottom: the first row read is the last data row, far past the three values.
    r = subprocess.run([sys.executable, "-c", SHORT_AND_HUGE], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == (
        f"InternalError index out of bounds: the len is 3 but the index is {(100_000 - 1) * 100_000}")
